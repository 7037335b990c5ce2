#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmer"));
    QApplication::setOrganizationDomain(QStringLiteral("vantoq.com"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("quillmer"));
    window.setMinimumSize(880, 560);
    window.show();
    return app.exec();
}
