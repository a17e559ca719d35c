// Typesets a manual written as plain text into a PDF. Text format: "# " starts a chapter,
// "## " a section, "- " a bullet, a blank line ends a paragraph; other lines are joined.
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <cstdio>

namespace {

// One unit of the manual, in reading order. parse strips the marker and joins continuation lines
// into text, and main picks font, indent and spacing from kind alone.
struct Block {
  enum Kind { Chapter, Section, Bullet, Paragraph } kind;
  QString text;
};

QList<Block> parse(QTextStream& in) {
  QList<Block> blocks;
  QString para;
  // Ends the paragraph being collected, if there is one. Each marker branch calls it before adding
  // its own block, otherwise the paragraph would land after the heading or bullet that follows it.
  auto flush = [&] {
    if (!para.isEmpty()) blocks.push_back({Block::Paragraph, para});
    para.clear();
  };
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const QString t = line.trimmed();
    if (t.isEmpty()) {
      flush();
    } else if (line.startsWith("## ")) {
      flush();
      blocks.push_back({Block::Section, line.mid(3)});
    } else if (line.startsWith("# ")) {
      flush();
      blocks.push_back({Block::Chapter, line.mid(2)});
    } else if (line.startsWith("- ")) {
      flush();
      blocks.push_back({Block::Bullet, line.mid(2)});
    } else if (!blocks.isEmpty() && blocks.back().kind == Block::Bullet && para.isEmpty() && line.startsWith("  ")) {
      // Two leading spaces continue the last bullet as long as no paragraph has begun. A blank
      // line between does not end the bullet: "- a", an empty line and "  b" give "a b".
      blocks.back().text += ' ' + t;
    } else {
      para += (para.isEmpty() ? "" : " ") + t;
    }
  }
  // Text that ends without a blank line still has its last paragraph pending here.
  flush();
  return blocks;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: quo_manual TEXT PDF\n");
    return 2;
  }
  QFile src(QString::fromLocal8Bit(argv[1]));
  if (!src.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "quo_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextStream in(&src);
  const QList<Block> blocks = parse(in);

  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setPageSize(QPageSize(QPageSize::A4));
  // At 72 dots per inch one unit is one point, so the distances below are in points.
  pdf.setResolution(72);
  pdf.setPageMargins(QMarginsF(56, 56, 56, 56), QPageLayout::Point);
  pdf.setTitle(blocks.isEmpty() ? QString() : blocks.front().text);
  QPainter p;
  if (!p.begin(&pdf)) {
    std::fprintf(stderr, "quo_manual: cannot write %s\n", argv[2]);
    return 1;
  }
  const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
  const double width = page.width();
  double y = 0;
  int pageNo = 1;
  // Numbers the current page, so it must run before newPage and before pageNo goes up.
  auto footer = [&] {
    p.setFont(QFont("Sans", 8));
    p.drawText(QRectF(0, page.height() - 14, width, 14), Qt::AlignHCenter, QString::number(pageNo));
  };
  for (const Block& b : blocks) {
    QFont font("Sans", 10);
    double indent = 0, before = 4;
    QString text = b.text;
    switch (b.kind) {
      // A chapter does not force a new page; it only gets a wider gap, or none at the top of a
      // page.
      case Block::Chapter: font = QFont("Sans", 18, QFont::Bold); before = y > 0 ? 18 : 0; break;
      case Block::Section: font = QFont("Sans", 13, QFont::Bold); before = 12; break;
      case Block::Bullet: indent = 14; break;
      case Block::Paragraph: break;
    }
    p.setFont(font);
    // The huge height leaves only the width to limit the text, so the result gives the wrapped
    // height.
    const QRectF need = p.boundingRect(QRectF(indent, 0, width - indent, 1e6), Qt::TextWordWrap, text);
    // The 24 points kept free hold the 14 point footer and a gap of 10. A block that does not fit
    // moves as a whole and is never split.
    if (y + before + need.height() > page.height() - 24) {
      footer();
      pdf.newPage();
      ++pageNo;
      y = 0;
      before = 0;
    }
    y += before;
    // Drawing at a point sets the baseline, while the text below is placed by its top edge; adding
    // the ascent lines the bullet up with the first line.
    if (b.kind == Block::Bullet) p.drawText(QPointF(2, y + p.fontMetrics().ascent()), QString::fromUtf8("\u2022"));
    p.drawText(QRectF(indent, y, width - indent, need.height()), Qt::TextWordWrap, text);
    y += need.height() + 2;
  }
  // The loop writes a footer only when it leaves a page, so the last one is still due.
  footer();
  p.end();
  return 0;
}
