// Writes a copy of a TrueType font with its family renamed (same length),
// for the program's resources.
//   fontrename <font> <copy> <family> <new family>
#include "core/theme/font_names.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: fontrename <font> <copy> <family> <new family>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fontrename: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray renamed =
        font_names::renamed(in.readAll(), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
    if (renamed.isEmpty()) {
        std::fprintf(stderr, "fontrename: %s has no family \"%s\" to rename to \"%s\"\n", argv[1], argv[3], argv[4]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(renamed) != renamed.size() || !out.flush()) {
        std::fprintf(stderr, "fontrename: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
