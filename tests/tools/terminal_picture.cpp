// Renders text read from standard input as a terminal window would show it
// (light text on a dark background, in a monospaced font, with a prompt
// line above), into a PNG file, for the pictures of the user guide.
//
//   rv-terminal-picture OUT.png "$ command line" < output.txt

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: rv-terminal-picture OUT.png PROMPT-LINE < TEXT\n");
        return 2;
    }
    QTextStream input(stdin);
    QStringList lines{QString::fromLocal8Bit(argv[2])};
    lines += input.readAll().split('\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();

    QFont font("DejaVu Sans Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const int margin = 12;
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSize size(width + 2 * margin, static_cast<int>(lines.size()) * metrics.lineSpacing() + 2 * margin);

    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x1e, 0x1e, 0x1e));
    QPainter painter(&image);
    painter.setFont(font);
    int y = margin + metrics.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        painter.setPen(i == 0 ? QColor(0x8a, 0xe2, 0x34) : QColor(0xe0, 0xe0, 0xe0));
        painter.drawText(margin, y, lines[i]);
        y += metrics.lineSpacing();
    }
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
