// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

/// Every message box of the program goes through here, so tests can record
/// what was shown and answer in the user's place.
class MessageService
{
public:
    enum class Icon { None, Information, Exclamation, Error };
    enum class Buttons { Ok, OkCancel };
    enum class Answer { Ok, Cancel };

    virtual ~MessageService() = default;

    /// Shows a modal box and returns the button that closed it (closing the
    /// box any other way answers Cancel, or Ok for a box with only OK).
    virtual Answer show(const QString &text, const QString &caption = defaultCaption(), Icon icon = Icon::None,
                        Buttons buttons = Buttons::Ok);

    /// Like show, with more text under the box's own: the box keeps its
    /// text, caption, icon and buttons, and shows the details below them.
    Answer showDetailed(const QString &text, const QString &details, const QString &caption = defaultCaption(),
                        Icon icon = Icon::None, Buttons buttons = Buttons::Ok);
    /// The details of the box being shown (empty for a plain one), for
    /// replacements of show.
    QString details() const { return m_details; }

    static QString defaultCaption() { return QStringLiteral("信息："); }

    /// Asks where to save a file (a save dialog starting at suggestedPath,
    /// offering the files that filter names, such as "CSV 文件 (*.csv)").
    /// Returns the chosen path, or the empty text when the user cancels.
    virtual QString askSaveFileName(const QString &caption, const QString &suggestedPath, const QString &filter);

    /// The service in use; a QMessageBox-based one unless a test installed another.
    static MessageService &instance();
    /// Installs a replacement (not owned); nullptr restores the default.
    static void install(MessageService *service);

private:
    QString m_details;
};
