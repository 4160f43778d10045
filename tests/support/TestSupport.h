// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestDb.h"
#include "app/MainWindow.h"
#include "components/widgets/MessageService.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

/// The SHA-256 of a file's bytes (empty when it cannot be read): a file
/// compared before and after proves nothing wrote to it.
QByteArray fileHash(const QString &path);

/// Records every message box and answers as the test says (OK unless an
/// answer was queued). Installed for its lifetime.
class RecordingMessageService : public MessageService
{
public:
    struct Shown
    {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
        /// What the box shows below its text (the database's feedback).
        QString details;
    };

    RecordingMessageService();
    ~RecordingMessageService() override;

    Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons) override;
    /// Answers with the next queued path (the empty text, a cancel, when none).
    QString askSaveFileName(const QString &caption, const QString &suggestedPath, const QString &filter) override;

    /// Paths that the next save dialogs answer, in order.
    QStringList savePaths;
    /// Captions of the save dialogs asked so far.
    QStringList saveCaptions;

    QList<Shown> shown;
    QList<Answer> answers;
    /// Called as each box is shown, while it would be open.
    std::function<void()> onShow;
    /// Texts of every box shown so far, in order.
    QStringList texts() const;
    void reset()
    {
        shown.clear();
        answers.clear();
        savePaths.clear();
        saveCaptions.clear();
    }
};

/// A program directory in a temporary folder: config.ini, data/ with a copy
/// of the bundled practice database, photo/ with the template page. The
/// program's paths point at it for the workspace's lifetime.
class TestWorkspace
{
public:
    /// withDatabase false leaves data/ empty (the connect then fails).
    explicit TestWorkspace(bool withDatabase = true);
    ~TestWorkspace();

    QString dir() const;
    QString databasePath() const;
    QString photoDir() const;
    void writeConfig(const QByteArray &bytes) const;
    /// Creates an empty database with only the catalogue table and the
    /// practice table's structure, replacing the bundled copy.
    void useEmptyCatalogue() const;
    /// Copies the example pages that the build generated into photo/.
    void copyGeneratedPages() const;

private:
    QTemporaryDir m_dir;
};

/// How a test answers the connection window.
enum class ConnectChoice { Local, Remote, Close };

/// Creates the main window, answering its connection window as chosen.
std::unique_ptr<MainWindow> openMainWindow(ProgramState &state, ConnectChoice choice);
