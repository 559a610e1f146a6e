#include "ground/SafeWrite.h"

#include <QSaveFile>

namespace SafeWrite {

bool writeFile(const QString &path, QByteArrayView data, QString *error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(data.data(), data.size()) == data.size();
    ok = ok && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace SafeWrite
