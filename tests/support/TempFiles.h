#pragma once
// A temporary folder for a test's input files, removed with it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TempFiles
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Writes data to the file name in the folder: its path, or empty when it
    // could not be written whole.
    QString write(const QString &name, const QByteArray &data) const
    {
        const QString file = m_dir.path() + QLatin1Char('/') + name;
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() ? file : QString();
    }

private:
    QTemporaryDir m_dir;
};
