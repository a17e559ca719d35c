// Draws the artwork only the Dunelle dialog uses: the pointing-finger and marquee-cross cursors,
// the marquee tool's images and the balance button's two images.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

const QColor kInk(30, 30, 30), kPaper(250, 250, 250), kAccent(40, 110, 220), kGrey(160, 160, 160);

QImage canvas(int w, int h, QColor fill) {
  // The fill below is required: a QImage made from a size starts with undefined pixels.
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

bool save(const QImage& img, const QString& path, const char* format) {
  if (img.save(path, format)) return true;
  std::fprintf(stderr, "dunelle_artwork: cannot write %s\n", qPrintable(path));
  return false;
}

// A dashed marquee rectangle.
void marquee(QPainter& p, QRectF r, QColor ink) {
  p.setPen(QPen(ink, 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

QImage finger() {
  QImage img = canvas(16, 16, Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  // The finger ends at 9.5 and the fist begins at 7.5, so drawing the fist second hides the
  // finger's lower end.
  p.drawRoundedRect(QRectF(6.5, 0.5, 3, 9), 1.4, 1.4);       // the pointing finger
  p.drawRoundedRect(QRectF(3.5, 7.5, 10, 8), 2.5, 2.5);      // the fist
  return img;
}

QImage crossRect() {
  QImage img = canvas(16, 16, Qt::transparent);
  QPainter p(&img);
  // The light lines, 3 wide, go down first; the dark ones, 1 wide, then leave a light rim on both
  // sides that keeps the cross visible on dark images. Swapping the order would bury the dark
  // lines.
  p.setPen(QPen(kPaper, 3));
  p.drawLine(QPointF(6.5, 0), QPointF(6.5, 13));
  p.drawLine(QPointF(0, 6.5), QPointF(13, 6.5));
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(6.5, 0), QPointF(6.5, 13));
  p.drawLine(QPointF(0, 6.5), QPointF(13, 6.5));
  marquee(p, QRectF(8.5, 8.5, 6, 6), kInk);
  return img;
}

QImage marqueeTool(bool on) {
  QImage img = canvas(22, 22, on ? QColor(205, 220, 245) : QColor(236, 236, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(on ? kAccent : kGrey, 1));
  // Half-pixel corners centre the 1-wide outline on whole pixels: 0.5 to 21.5 covers columns 0 to
  // 21 of the 22.
  p.drawRoundedRect(QRectF(0.5, 0.5, 21, 21), 3, 3);
  marquee(p, QRectF(5.5, 5.5, 11, 11), on ? kAccent : kInk);
  return img;
}

// Two swatches joined by a bar: the lightness of source and target kept equal.
QImage balance(bool selected) {
  QImage img = canvas(34, 18, selected ? QColor(205, 220, 245) : QColor(236, 236, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(selected ? kAccent : kGrey, 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, 33, 17), 3, 3);
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(200, 150, 110));
  p.drawRect(QRectF(4.5, 4.5, 8, 9));
  p.setBrush(QColor(150, 150, 150));
  p.drawRect(QRectF(21.5, 4.5, 8, 9));
  p.setPen(QPen(selected ? kAccent : kGrey, 2));
  // Bridges the gap between the swatches, whose outlines end at 13 and start at 21.
  p.drawLine(QPointF(13, 9), QPointF(21, 9));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: dunelle_artwork OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  // mkpath creates parent folders too and succeeds when the folder already exists, so a second run
  // simply overwrites the images.
  if (!QDir().mkpath(out + "/cursors") || !QDir().mkpath(out + "/images")) {
    std::fprintf(stderr, "dunelle_artwork: cannot create %s\n", argv[1]);
    return 1;
  }
  bool ok = save(finger(), out + "/cursors/Finger.tif", "TIFF");
  // The &= does not short-circuit, so after one failed file the others are still tried and the
  // failure stays in ok.
  ok &= save(crossRect(), out + "/cursors/CrossRect.tif", "TIFF");
  const struct {
    const char* name;
    QImage img;
  } images[] = {{"marqee_on.bmp", marqueeTool(true)},
                {"marqee_off.bmp", marqueeTool(false)},
                {"Balance_sel.bmp", balance(true)},
                {"Balance.bmp", balance(false)}};
  // These canvases are filled with opaque colours, so dropping the alpha channel for BMP loses
  // nothing.
  for (const auto& i : images) ok &= save(i.img.convertToFormat(QImage::Format_RGB32), out + "/images/" + i.name, "BMP");
  return ok ? 0 : 1;
}
