// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workspace.h"

#include "components/files/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// What went wrong, in the words a user understands.
QString reasonText(const std::error_code &ec)
{
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return QStringLiteral("磁盘空间不足");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有写入权限");
        case EROFS:
            return QStringLiteral("所在的文件系统是只读的");
        case ENOTDIR:
        case EEXIST:
            return QStringLiteral("路径上有一个同名的文件，而不是文件夹");
        default:
            break;
        }
    }
    return QStringLiteral("系统错误：") + QString::fromLocal8Bit(ec.message());
}

QString failureMessage(const QString &headline, const QString &dir, const QString &reason)
{
    return headline + QStringLiteral("\n") + dir + QStringLiteral("\n\n原因：") + reason
        + QStringLiteral("\n\nQorvex 要在这个文件夹里保存练习数据库、示例页面和 config.ini，"
                         "无法继续，程序现在退出。");
}

// A name for a hidden file or folder beside the final one: short (a page
// name may already be as long as a file name can be) and not there yet.
fs::path hiddenName(const fs::path &dir)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = ".qorvex-";
    for (int i = 0; i < 8; ++i)
        name += digits[QRandomGenerator::global()->bounded(36)];
    return dir / name;
}

// Copies one file so that the target is either whole or absent: the bytes go
// to a hidden file beside the target, which is renamed into place. The copy
// is the user's own to change, whatever the installed file's permissions.
// readFailed tells a fault of the installed file from one of the workspace.
bool copyWhole(const fs::path &from, const fs::path &to, std::error_code &ec, bool &readFailed)
{
    readFailed = false;
    fs::path part;
    // copy_file without overwrite refuses a name that is taken: another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        part = hiddenName(to.parent_path());
        errno = 0;
        const bool copied = fs::copy_file(from, part, fs::copy_options::none, ec);
        // When a write fails after its first chunk (a full disk, a quota),
        // libstdc++ reports only io_error; the system's reason is still in errno.
        const int reason = errno;
        if (ec == std::errc::io_error && reason != 0 && reason != EIO)
            ec = std::error_code(reason, std::generic_category());
        if (copied || ec != std::errc::file_exists)
            break;
    }
    if (ec) {
        // The error code does not say which side failed: an installed file
        // that cannot be opened is the installation's fault.
        readFailed = !std::ifstream(from, std::ios::binary).is_open();
    } else {
        fs::permissions(
            part, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, ec);
        if (!ec)
            fs::rename(part, to, ec);
    }
    if (ec) {
        std::error_code ignored;
        if (ec != std::errc::file_exists)
            fs::remove(part, ignored);
        return false;
    }
    return true;
}

// Makes a folder and its missing parents; on failure, and later through
// removeMade, the folders it made are taken out again (only while empty).
bool makeFolders(const fs::path &dir, std::vector<fs::path> &made, std::error_code &ec)
{
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.root_path())
            break;
    }
    ec.clear();
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, ec) && ec)
            return false;
        made.push_back(*it);
    }
    return true;
}

void removeMade(const std::vector<fs::path> &made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);
    }
}

// The example pages of the installed data folder.
std::vector<fs::path> pristinePages(const fs::path &pristine)
{
    std::vector<fs::path> pages;
    std::error_code ec;
    for (fs::directory_iterator it(pristine / "photo", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".htm" && it->is_regular_file(ec))
            pages.push_back(it->path().filename());
    }
    return pages;
}

struct CopyFailure
{
    QString reason;
};

// Copies every listed file of the pristine folder that the target lacks
// (relative paths); stops at the first failure.
bool copyMissing(const fs::path &pristine, const fs::path &target, const std::vector<fs::path> &files,
                 CopyFailure &failure)
{
    for (const fs::path &file : files) {
        std::error_code ec;
        if (fs::exists(target / file, ec))
            continue;
        if (!fs::is_regular_file(pristine / file, ec)) {
            failure.reason = QStringLiteral("安装的文件缺失：") + fromPath(pristine / file);
            return false;
        }
        bool readFailed = false;
        fs::create_directories((target / file).parent_path(), ec);
        if (ec || !copyWhole(pristine / file, target / file, ec, readFailed)) {
            failure.reason = readFailed ? QStringLiteral("无法读取安装的文件 ") + fromPath(pristine / file)
                    + QStringLiteral("（") + QString::fromLocal8Bit(ec.message()) + QStringLiteral("）")
                                        : reasonText(ec);
            return false;
        }
    }
    return true;
}

// Brings back what is missing from an existing workspace.
QString completeWorkspace(const fs::path &pristine, const fs::path &workspace, const QString &dir)
{
    std::vector<fs::path> files{"config.ini", "photo/模板.htm"};
    std::error_code ec;
    // A database copied afresh needs the pages of its catalogue; the database
    // goes last, so that its presence means the set is complete.
    if (!fs::exists(workspace / "data/人员信息库.mdb", ec)) {
        for (const fs::path &page : pristinePages(pristine))
            files.push_back("photo" / page);
        files.push_back("data/人员信息库.mdb");
    }
    CopyFailure failure;
    if (!copyMissing(pristine, workspace, files, failure))
        return failureMessage(QStringLiteral("无法把文件复制到个人工作目录："), dir, failure.reason);
    return {};
}

} // namespace

namespace Workspace {

bool holdsProgramFiles(const QString &dir)
{
    std::error_code ec;
    return !dir.isEmpty()
        && (fs::exists(toPath(dir + AppPaths::configTail), ec) || fs::exists(toPath(dir + AppPaths::databaseTail), ec));
}

QString userDir()
{
    // QStandardPaths follows XDG_DATA_HOME, else HOME (and in its test mode a
    // folder of its own). Two cases it answers differently from the XDG base
    // directory rules: without an absolute folder in either variable there is
    // no user's folder at all (Qt would answer one under "/"), and a relative
    // XDG_DATA_HOME is to be ignored (Qt 6.4 takes it as it is).
    const bool xdgAbsolute = QDir::isAbsolutePath(qEnvironmentVariable("XDG_DATA_HOME"));
    if (!xdgAbsolute && !QDir::isAbsolutePath(qEnvironmentVariable("HOME")))
        return {};
    QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/qorvex"));
}

Choice prepare(const QString &programDir, const QString &pristineDir, const QString &userDir)
{
    if (holdsProgramFiles(programDir) || !holdsProgramFiles(pristineDir))
        return {programDir, {}};
    if (userDir.isEmpty()) {
        return {{},
                failureMessage(QStringLiteral("无法确定个人工作目录："),
                               QStringLiteral("$XDG_DATA_HOME/qorvex 或 ~/.local/share/qorvex"),
                               QStringLiteral("没有设置 HOME 环境变量，也没有设置 XDG_DATA_HOME"))};
    }

    const fs::path pristine = toPath(pristineDir);
    const fs::path workspace = toPath(userDir);
    std::error_code ec;
    if (fs::is_directory(workspace, ec)) {
        const QString error = completeWorkspace(pristine, workspace, userDir);
        return error.isEmpty() ? Choice{userDir, {}} : Choice{{}, error};
    }
    const QString headline = QStringLiteral("无法建立个人工作目录：");
    if (fs::exists(fs::symlink_status(workspace, ec))) {
        return {{}, failureMessage(headline, userDir, reasonText(std::make_error_code(std::errc::not_a_directory)))};
    }

    // The first start: a full copy in a hidden folder beside the workspace,
    // renamed into place when it is complete.
    const fs::path parent = workspace.parent_path();
    std::vector<fs::path> madeFolders;
    if (!makeFolders(parent, madeFolders, ec)) {
        removeMade(madeFolders);
        return {{}, failureMessage(headline, userDir, reasonText(ec))};
    }
    fs::path staging;
    for (int attempt = 0; attempt < 100 && staging.empty() && !ec; ++attempt) {
        const fs::path candidate = hiddenName(parent);
        if (fs::create_directory(candidate, ec))
            staging = candidate;
    }
    if (staging.empty()) {
        if (!ec)
            ec = std::make_error_code(std::errc::file_exists);
        removeMade(madeFolders);
        return {{}, failureMessage(headline, userDir, reasonText(ec))};
    }

    std::vector<fs::path> files{"config.ini"};
    for (const fs::path &page : pristinePages(pristine))
        files.push_back("photo" / page);
    files.push_back("data/人员信息库.mdb");
    CopyFailure failure;
    bool copied = copyMissing(pristine, staging, files, failure);
    if (copied) {
        fs::create_directories(staging / "photo", ec);
        fs::rename(staging, workspace, ec);
        if (ec) {
            failure.reason = reasonText(ec);
            copied = false;
        }
    }
    if (!copied) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        // Another start of the program made the workspace meanwhile.
        if (fs::is_directory(workspace, ignored)) {
            const QString error = completeWorkspace(pristine, workspace, userDir);
            return error.isEmpty() ? Choice{userDir, {}} : Choice{{}, error};
        }
        removeMade(madeFolders);
        return {{}, failureMessage(headline, userDir, failure.reason)};
    }
    return {userDir, {}};
}

} // namespace Workspace
