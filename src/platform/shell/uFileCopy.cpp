/*
 * Copies one file by streaming it through a QSaveFile, so the old target stays in place until the
 * commit succeeds. The source is checked before the target folder is made, so a missing source
 * leaves no new folders behind. Every failure leaves through one lambda that fills the optional
 * reason and hands back the code.
 */
#include "platform/shell/uFileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

int CopyFileReplacing(const QString& source, const QString& destination, QString* error)
{
    auto fail = [&](int code, const QString& why) {
        if (error)
            *error = why;
        return code;
    };

    const QFileInfo src(source);
    if (!src.isFile())
        return fail(copySourceMissing, QStringLiteral("The file %1 does not exist.").arg(source));

    const QFileInfo dst(destination);
    if (!QDir().mkpath(dst.absolutePath()))
        return fail(copyCannotCreateFolder, QStringLiteral("Cannot create the folder %1.").arg(dst.absolutePath()));

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(copyReadError, in.errorString());

    // QSaveFile writes beside the target and renames over it on commit.
    QSaveFile out(dst.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly))
        return fail(copyWriteError, out.errorString());

    QByteArray buffer;
    while (!in.atEnd()) {
        // Reading at most 1 MiB at a time bounds the memory used: 2.5 MiB takes three rounds.
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return fail(copyReadError, in.errorString());
        }
        if (out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            return fail(copyWriteError, out.errorString());
        }
    }
    if (!out.commit())
        return fail(copyWriteError, out.errorString());
    return copyOK;
}
