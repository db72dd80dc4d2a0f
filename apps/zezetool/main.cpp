#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zezetool"));
    QTextStream(stderr) << "usage: zezetool [global options] COMMAND ...\n";
    return 2;
}
