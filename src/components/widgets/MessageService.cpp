// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
MessageService *g_installed = nullptr;
}

MessageService::Answer MessageService::show(const QString &text, const QString &caption, Icon icon, Buttons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    if (!m_details.isEmpty())
        box.setInformativeText(m_details);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setDefaultButton(QMessageBox::Ok);
    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return result == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

MessageService::Answer MessageService::showDetailed(const QString &text, const QString &details, const QString &caption,
                                                    Icon icon, Buttons buttons)
{
    m_details = details;
    const Answer answer = show(text, caption, icon, buttons);
    m_details.clear();
    return answer;
}

QString MessageService::askSaveFileName(const QString &caption, const QString &suggestedPath, const QString &filter)
{
    // The dialog asks before it replaces an existing file.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedPath, filter);
}

MessageService &MessageService::instance()
{
    static MessageService fallback;
    return g_installed ? *g_installed : fallback;
}

void MessageService::install(MessageService *service)
{
    g_installed = service;
}
