#pragma once
// The directory where the program's sockets live. A socket is only as safe
// as its directory: whoever may write there can replace the socket and answer
// the program's clients. So the user's runtime directory ($XDG_RUNTIME_DIR)
// is used only when it is a directory of this user that no one else may write
// to. When it is not, a directory of this user's own under the temporary
// directory, "runtime-<user>", takes its place: made with mode 0700 when
// missing, and checked the same way when found, since anyone may have made it
// first in that shared folder. With no runtime directory in the environment
// (or a relative path there, or none at the path it names) the temporary
// directory itself is the place.
#include <QString>

class RuntimeDirectory
{
public:
    // The directory, without a trailing slash; an empty text when none may be
    // used, with *why (when given) saying why in one line.
    static QString path(QString* why = nullptr);

    // Whether dir is a directory owned by this user that neither its group
    // nor others may write to. A symbolic link counts as the directory it
    // names when followLink is set, and is refused otherwise. *why (when
    // given) says what is wrong.
    static bool isPrivate(const QString& dir, bool followLink, QString* why = nullptr);

    // The directory taken in place of an unusable runtime directory; empty,
    // with *why (when given) saying why, when no temporary directory is there.
    static QString fallbackPath(QString* why = nullptr);

    // The temporary directory ($TMPDIR, or /tmp when that is unset or empty),
    // without a trailing slash; empty, with *why (when given) naming the
    // folder and what stands there, when no directory stands there.
    static QString temporaryPath(QString* why = nullptr);

    // Takes XDG_RUNTIME_DIR out of the environment when it names nothing
    // (no file or folder at that path) or is a relative path; to be called
    // before the application object exists. Qt makes a missing runtime
    // directory (mode 0700, a relative one in the working directory) the
    // first time it looks for it, at start-up. That directory belongs to the
    // login session, which makes and removes it: one the program makes,
    // above all as root, outlives the session. Without the variable the
    // program runs as with no runtime directory, which is what such a path
    // gives it.
    static void forgetIfMissing();
};
