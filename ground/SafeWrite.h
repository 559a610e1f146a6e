#pragma once
// The one way the program writes a file: whole or not at all. The new content
// goes to a draft beside the target; only a draft that was written, flushed,
// checked and synced replaces the target, so a failure leaves the old file
// byte for byte.
#include <QByteArrayView>
#include <QString>

namespace SafeWrite {

// Writes data to path. False with a readable reason in *error on any failure;
// the old file is then untouched and no draft is left behind.
bool writeFile(const QString &path, QByteArrayView data, QString *error = nullptr);

} // namespace SafeWrite
