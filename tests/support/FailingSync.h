#pragma once
// While one lives, fsync and fdatasync fail for files below a folder, in this
// process (every test program carries the overriding functions, see
// FailingSync.cpp) and in a child given withPreload's environment.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>

class FailingSync
{
public:
    // error: "EIO" or "ENOSPC"; of: "files" or "folders".
    explicit FailingSync(const QString& folder, const QByteArray& error = "EIO", const QByteArray& of = "files")
    {
        // The descriptors are matched by their real path.
        qputenv("KDR_FAIL_SYNC_BELOW", QFile::encodeName(QFileInfo(folder).canonicalFilePath()));
        qputenv("KDR_FAIL_SYNC_ERROR", error);
        qputenv("KDR_FAIL_SYNC_OF", of);
    }
    ~FailingSync()
    {
        qunsetenv("KDR_FAIL_SYNC_BELOW");
        qunsetenv("KDR_FAIL_SYNC_ERROR");
        qunsetenv("KDR_FAIL_SYNC_OF");
    }
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;

    // The library that brings the failing functions into a program built
    // without them; empty when the test was started without it.
    static QString library() { return qEnvironmentVariable("KDR_FAILING_SYNC_LIBRARY"); }

    // env (taken while a FailingSync lives) with the library preloaded. The
    // address sanitizer wants its runtime first; the preload comes before it,
    // which is harmless here, so the check is turned off.
    static QProcessEnvironment withPreload(QProcessEnvironment env)
    {
        env.insert(QStringLiteral("LD_PRELOAD"), library());
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        if (!asan.isEmpty())
            asan += QLatin1Char(':');
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral("verify_asan_link_order=0"));
        return env;
    }
};
