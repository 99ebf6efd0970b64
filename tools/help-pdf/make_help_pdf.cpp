// Build-time tool: renders the Markdown user guide to the PDF that the program carries as
// its "Help_PDF" resource. Runs on the offscreen platform, so no display is needed.
//
//   tarn_make_help_pdf <guide.md> <output.pdf>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <guide.md> <output.pdf>\n", argv[0]);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    QFile source(input);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());

    QTextDocument doc;
    // A CJK font first: the guide is Chinese and must not depend on glyph fallback.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    if (doc.isEmpty()) {
        std::fprintf(stderr, "%s is empty\n", argv[1]);
        return 1;
    }
    // Code blocks (the templates, examples) in a smaller size and wrapped, so that long
    // script lines are not cut off at the page margin.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.nonBreakableLines()) continue;
        format.setNonBreakableLines(false);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
        cursor.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat small;
        small.setFontPointSize(8.5);
        cursor.mergeCharFormat(small);
    }

    {
        QPdfWriter writer(output);
        // The document's title is its first heading.
        QString title = QStringLiteral("Tarnwick");
        for (const QString &line : markdown.split(u'\n'))
            if (line.startsWith(QStringLiteral("# "))) {
                title = line.mid(2).trimmed();
                break;
            }
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tarnwick tarn_make_help_pdf"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter));
        // With no page size of its own the document is paginated for the writer and gets
        // page numbers in the footer.
        doc.print(&writer);
    }

    QFile result(output);
    if (!result.exists() || result.size() == 0) {
        std::fprintf(stderr, "no PDF written to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
