// Draws the six icon pictures of the black-and-white filter's icon pages into OUTDIR/icons as raw
// 8-bit planes without header (planes one after another, rows from the top, x fastest).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Plane = std::function<void(QPainter&)>;

// One plane drawn as white-on-black coverage or grey levels.
QImage plane(int w, int h, const Plane& draw, int background = 0) {
  QImage img(w, h, QImage::Format_Grayscale8);
  img.fill(QColor(background, background, background));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return img;
}

bool write(const QString& path, const std::vector<QImage>& planes) {
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!f) return false;
  for (const QImage& img : planes)
    for (int y = 0; y < img.height(); ++y)
      std::fwrite(img.constScanLine(y), 1, size_t(img.width()), f);
  return std::fclose(f) == 0;
}

QColor grey(int v) { return QColor(v, v, v); }

// A screw-in lens filter seen from the front: metal ring, tinted glass with a highlight.
std::vector<QImage> lensFilter() {
  const QRectF outer(3, 3, 58, 58), glass(10, 10, 44, 44);
  QImage level = plane(64, 64, [&](QPainter& p) {
    QRadialGradient ring(32, 26, 34);
    ring.setColorAt(0, grey(235));
    ring.setColorAt(1, grey(110));
    p.setBrush(ring);
    p.setPen(QPen(grey(60), 1));
    p.drawEllipse(outer);
    p.setBrush(grey(200));
    p.drawEllipse(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(grey(255));
    p.drawEllipse(QRectF(18, 16, 14, 9));  // reflection on the glass
  });
  QImage coverage = plane(64, 64, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(grey(255));
    p.drawEllipse(outer);
  });
  // The glass lets the tint through (values below 255); the ring stays opaque metal.
  QImage glassMask = plane(64, 64, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(grey(70));
    p.drawEllipse(glass);
    p.setBrush(grey(150));
    p.drawEllipse(QRectF(18, 16, 14, 9));
  }, 255);
  return {level, coverage, glassMask};
}

// A strip of film with sprocket holes and a small landscape in its frame.
std::vector<QImage> film() {
  return {plane(40, 40, [](QPainter& p) {
    p.fillRect(0, 0, 40, 40, grey(30));
    p.setPen(Qt::NoPen);
    p.setBrush(grey(225));
    for (int x = 2; x < 40; x += 7) {
      p.drawRoundedRect(QRectF(x, 2, 4, 4), 1, 1);
      p.drawRoundedRect(QRectF(x, 34, 4, 4), 1, 1);
    }
    p.fillRect(3, 8, 35, 24, grey(150));
    p.setBrush(grey(90));
    QPainterPath hill;
    hill.moveTo(3, 32);
    hill.cubicTo(12, 18, 24, 26, 38, 20);
    hill.lineTo(38, 32);
    p.drawPath(hill);
    p.setBrush(grey(240));
    p.drawEllipse(QRectF(27, 11, 6, 6));
  })};
}

// A mounted print: a mat whose inner ring outlines the picture the tint fills.
std::vector<QImage> picture() {
  return {plane(60, 40, [](QPainter& p) {
    p.fillRect(0, 0, 60, 40, grey(235));
    p.setPen(QPen(grey(40), 1));
    p.drawRect(4, 4, 51, 31);
  })};
}

// A picture frame in colour: wood, a bevel, the picture area inside.
std::vector<QImage> frame() {
  QImage rgb(60, 40, QImage::Format_RGB888);
  rgb.fill(QColor(140, 98, 60));
  {
    QPainter p(&rgb);
    QLinearGradient wood(0, 0, 60, 40);
    wood.setColorAt(0, QColor(176, 128, 80));
    wood.setColorAt(1, QColor(110, 72, 40));
    p.fillRect(0, 0, 60, 40, wood);
    p.setPen(QPen(QColor(240, 230, 210), 1));
    p.drawRect(3, 3, 53, 33);
  }
  std::vector<QImage> planes;
  for (int c = 0; c < 3; ++c) {
    QImage pl(60, 40, QImage::Format_Grayscale8);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        const QRgb v = rgb.pixel(x, y);
        pl.scanLine(y)[x] = uchar(c == 0 ? qRed(v) : c == 1 ? qGreen(v) : qBlue(v));
      }
    planes.push_back(pl);
  }
  return planes;
}

// A developing tray seen from above: base grey, the shade of the bath, the tray's outline.
std::vector<QImage> tub() {
  const QRectF tray(4, 5, 52, 31);
  QImage base = plane(60, 40, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(grey(205));
    p.drawRoundedRect(tray, 5, 5);
  }, 255);
  QImage shade = plane(60, 40, [&](QPainter& p) {
    QLinearGradient bath(0, 8, 0, 34);
    bath.setColorAt(0, grey(200));
    bath.setColorAt(1, grey(150));
    p.setPen(Qt::NoPen);
    p.setBrush(grey(230));
    p.drawRoundedRect(tray, 5, 5);
    p.setBrush(bath);
    p.drawRoundedRect(tray.adjusted(4, 4, -4, -4), 3, 3);
    p.setBrush(grey(245));
    p.drawRect(QRectF(18, 13, 22, 14));  // the print in the bath
  });
  QImage mask = plane(60, 40, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(grey(255));
    p.drawRoundedRect(tray, 5, 5);
  });
  return {base, shade, mask};
}

// A monitor: bezel and stand around the screen the tint fills.
std::vector<QImage> monitor() {
  return {plane(60, 40, [](QPainter& p) {
    p.fillRect(0, 0, 60, 40, grey(255));
    p.setPen(Qt::NoPen);
    p.setBrush(grey(70));
    p.drawRoundedRect(QRectF(3, 2, 54, 34), 2, 2);
    p.setBrush(grey(120));
    p.drawRect(QRectF(24, 36, 12, 3));
  })};
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: grisolde_icons OUTDIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]) + "/icons";
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "grisolde_icons: cannot create %s\n", dir.toLocal8Bit().constData());
    return 1;
  }
  const std::pair<const char*, std::vector<QImage>> files[] = {
      {"lensfilter.raw", lensFilter()}, {"film.raw", film()}, {"pic.raw", picture()},
      {"frame.raw", frame()},           {"tub.raw", tub()},   {"monitor.raw", monitor()}};
  for (const auto& [name, planes] : files)
    if (!write(dir + "/" + name, planes)) {
      std::fprintf(stderr, "grisolde_icons: cannot write %s\n", name);
      return 1;
    }
  return 0;
}
