#include "SaveFile.h"

namespace exchange {

bool OpenSaveFile(std::unique_ptr<QSaveFile>& file, const QString& path, QString* error)
{
    file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, file->errorString());
        file.reset();
        return false;
    }
    return true;
}

bool WriteSaveFile(QSaveFile* file, const QByteArray& bytes, QString* error)
{
    if (file->write(bytes) != bytes.size()) {
        *error = QStringLiteral("The file cannot be written: %1").arg(file->errorString());
        return false;
    }
    return true;
}

bool CommitSaveFile(std::unique_ptr<QSaveFile>& file, bool ok, QString* error)
{
    if (!file)
        return false;
    if (!ok) {
        file->cancelWriting();
        file.reset();
        return false;
    }
    if (!file->commit()) {
        *error = QStringLiteral("The file \"%1\" cannot be written: %2").arg(file->fileName(), file->errorString());
        file.reset();
        return false;
    }
    file.reset();
    return true;
}

} // namespace exchange
