// Draws the committed pictures of assets/art and the sample creative's pictures.
// Usage: make_art <assets folder>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Every button picture is 100 by 35 pixels; button() lays out its frame, sheen and text box from
// these two values.
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 35;
// Asked for by family name; when it is not installed Qt substitutes another font, so the pictures
// can differ between machines.
constexpr const char* kFontFamily = "DejaVu Sans";

using IconPainter = std::function<void(QPainter&)>;

// Premultiplied ARGB filled with transparent, so anything left undrawn stays see-through in the
// saved PNG.
QImage blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Sets the render hints every picture here uses; each function calls it right after creating its
// painter.
void begin(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The pixel size is truncated to an int, so 12.7 becomes 12. Hinting is off so glyph outlines are
// not snapped to the pixel grid.
QFont font(double pixel_size, bool bold) {
  QFont result(kFontFamily);
  result.setPixelSize(static_cast<int>(pixel_size));
  result.setBold(bold);
  result.setHintingPreference(QFont::PreferNoHinting);
  return result;
}

// Icons, each drawn into a 22 x 22 box.

void folder_icon(QPainter& p, const QColor& light, const QColor& dark) {
  // Draws the back with its tab in the dark colour first, then the front flap over its lower part;
  // the order matters because the flap has to cover the back. darker(170) divides the dark
  // colour's brightness by 1.7 for the outline.
  const QColor outline = dark.darker(170);
  QPainterPath back;
  back.moveTo(1.5, 4);
  back.lineTo(8, 4);
  back.lineTo(10, 6);
  back.lineTo(20.5, 6);
  back.lineTo(20.5, 19.5);
  back.lineTo(1.5, 19.5);
  back.closeSubpath();
  p.setPen(QPen(outline, 1));
  p.setBrush(dark);
  p.drawPath(back);

  // The front flap leans back so the folder reads as open.
  QPainterPath front;
  front.moveTo(4, 9.5);
  front.lineTo(21.5, 9.5);
  front.lineTo(19, 19.5);
  front.lineTo(1.5, 19.5);
  front.closeSubpath();
  // Runs down the flap's height, from y 9 to y 20, lightest at the top.
  QLinearGradient fill(0, 9, 0, 20);
  fill.setColorAt(0, light.lighter(115));
  fill.setColorAt(1, light);
  p.setBrush(fill);
  p.drawPath(front);
}

void open_icon(QPainter& p) {
  folder_icon(p, QColor(0xf7, 0xc1, 0x2e), QColor(0xd2, 0x8e, 0x12));
}

void play_icon(QPainter& p) {
  // The highlight centre sits up and left of the disc centre at (11, 11); radius 14 reaches past
  // the 10-pixel disc.
  QRadialGradient fill(QPointF(8, 7), 14);
  fill.setColorAt(0, QColor(0x8c, 0xc8, 0xff));
  fill.setColorAt(1, QColor(0x17, 0x58, 0xc4));
  p.setPen(QPen(QColor(0x0b, 0x2f, 0x72), 1));
  p.setBrush(fill);
  p.drawEllipse(QPointF(11, 11), 10, 10);
  // A translucent white ring two pixels inside the rim, drawn without fill so the gradient shows
  // through.
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(11, 11), 8, 8);

  // Points right, centred on the disc's vertical middle at y 11.
  QPainterPath triangle;
  triangle.moveTo(8.5, 6);
  triangle.lineTo(16.5, 11);
  triangle.lineTo(8.5, 16);
  triangle.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(triangle);
}

void package_box(QPainter& p, const QRectF& box) {
  const QColor green(0x3c, 0xb8, 0x4a);
  const QColor outline(0x14, 0x5a, 0x1e);
  // The lid is the top 30 percent of the box: for the 11.5-pixel box of publish_icon that is 3.45
  // pixels; the body fills the rest below it.
  const double lid = box.height() * 0.3;
  p.setPen(QPen(outline, 1));
  QLinearGradient side(box.topLeft(), box.bottomLeft());
  side.setColorAt(0, green.lighter(120));
  side.setColorAt(1, green.darker(115));
  p.setBrush(side);
  p.drawRect(QRectF(box.left(), box.top() + lid, box.width(), box.height() - lid));
  p.setBrush(green.lighter(145));
  QPainterPath top;
  top.moveTo(box.left(), box.top() + lid);
  top.lineTo(box.left() + 2.5, box.top());
  top.lineTo(box.right() + 0.5, box.top());
  top.lineTo(box.right(), box.top() + lid);
  top.closeSubpath();
  p.drawPath(top);
  // Parcel tape.
  p.setPen(QPen(QColor(0xe9, 0xf7, 0xd2), 1.6));
  // Half a pixel right of centre and inset 0.8 at each end so the tape stays inside the outline.
  const double middle = box.center().x() + 0.5;
  p.drawLine(QPointF(middle, box.top() + 0.8), QPointF(middle, box.bottom() - 0.8));
}

void publish_icon(QPainter& p) {
  // save and restore keep the shift and scale away from package_box, which draws in plain icon
  // coordinates. The folder shrinks to 85 percent and moves up and left, leaving the lower right
  // for the box at (9.5, 9.5).
  p.save();
  p.translate(-1, -2);
  p.scale(0.85, 0.85);
  folder_icon(p, QColor(0xf7, 0xc1, 0x2e), QColor(0xd2, 0x8e, 0x12));
  p.restore();
  package_box(p, QRectF(9.5, 9.5, 11.5, 11.5));
}

void floppy(QPainter& p) {
  // Outline with the top right corner cut off, from (17, 2.5) down to (19.5, 5).
  QPainterPath body;
  body.moveTo(2.5, 2.5);
  body.lineTo(17, 2.5);
  body.lineTo(19.5, 5);
  body.lineTo(19.5, 19.5);
  body.lineTo(2.5, 19.5);
  body.closeSubpath();
  QLinearGradient fill(0, 2, 0, 20);
  fill.setColorAt(0, QColor(0x4f, 0x86, 0xe8));
  fill.setColorAt(1, QColor(0x24, 0x4f, 0xa8));
  p.setPen(QPen(QColor(0x0e, 0x25, 0x5c), 1));
  p.setBrush(fill);
  p.drawPath(body);

  // Metal shutter with its window.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd3, 0xd8, 0xe0));
  p.drawRect(QRectF(6, 3, 9.5, 5.5));
  p.setBrush(QColor(0x3a, 0x40, 0x4c));
  p.drawRect(QRectF(12, 4, 2, 3.5));

  // Label.
  p.setBrush(QColor(0xf4, 0xf6, 0xfb));
  p.drawRect(QRectF(5, 11.5, 12, 8));
  p.setPen(QPen(QColor(0x9a, 0xa6, 0xc0), 0.8));
  p.drawLine(QPointF(6.5, 14), QPointF(15.5, 14));
  p.drawLine(QPointF(6.5, 16.5), QPointF(15.5, 16.5));
}

void save_icon(QPainter& p) {
  floppy(p);
}

// Moves the origin to (16.5, 15) and turns by -45 degrees, so the pencil, drawn along x, has its
// tip at -8 toward the lower left and its eraser toward the upper right; restore undoes both for
// the caller.
void pencil(QPainter& p) {
  p.save();
  p.translate(16.5, 15);
  p.rotate(-45);
  // Drawn along the x axis, tip at the left.
  const QColor wood(0xf2, 0xd2, 0xa0);
  QPainterPath tip;
  tip.moveTo(-8, 0);
  tip.lineTo(-4.5, -2);
  tip.lineTo(-4.5, 2);
  tip.closeSubpath();
  p.setPen(QPen(QColor(0x5a, 0x3a, 0x10), 0.8));
  p.setBrush(wood);
  p.drawPath(tip);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0x30, 0x30));
  p.drawEllipse(QPointF(-7.3, 0), 0.9, 0.9);

  QLinearGradient body(0, -2, 0, 2);
  body.setColorAt(0, QColor(0xff, 0xd2, 0x4a));
  body.setColorAt(1, QColor(0xe0, 0x8a, 0x10));
  p.setPen(QPen(QColor(0x7a, 0x4a, 0x05), 0.8));
  p.setBrush(body);
  p.drawRect(QRectF(-4.5, -2, 9, 4));
  p.setBrush(QColor(0xc8, 0xcc, 0xd4));
  p.drawRect(QRectF(4.5, -2, 1.6, 4));
  p.setBrush(QColor(0xf2, 0x7a, 0x8a));
  p.drawRoundedRect(QRectF(6.1, -2, 2.4, 4), 1, 1);
  p.restore();
}

void save_as_icon(QPainter& p) {
  // The floppy is drawn at 86 percent, shifted up and left, and the pencil is then drawn at full
  // size over its lower right.
  p.save();
  p.translate(-1, -1);
  p.scale(0.86, 0.86);
  floppy(p);
  p.restore();
  pencil(p);
}

void full_screen_icon(QPainter& p) {
  // The same colour at alpha 70 for the faint middle square, full strength for the arrows.
  const QColor colour(0x9c, 0xd6, 0xff);
  p.setPen(QPen(QColor(0x9c, 0xd6, 0xff, 70), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(6.5, 6.5, 9, 9));

  // One arrow per corner, each pointing out of the middle.
  for (int corner = 0; corner < 4; ++corner) {
    p.save();
    p.translate(11, 11);
    p.rotate(90.0 * corner);
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-3, -3), QPointF(-8, -8));
    QPainterPath head;
    head.moveTo(-10, -10);
    head.lineTo(-4.5, -10);
    head.lineTo(-10, -4.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
    p.restore();
  }
}

// Buttons.

QImage button(const QString& word, const IconPainter& icon, bool pressed) {
  // Layers, in order: frame, rim sheen, a glow behind the text when pressed, the icon, then the
  // text over a dark shadow one pixel lower.
  QImage image = blank(kButtonWidth, kButtonHeight);
  QPainter p(&image);
  begin(p);

  // Inset by half a pixel so the one-pixel pen falls on whole pixels instead of blurring across
  // two.
  const QRectF frame(0.5, 0.5, kButtonWidth - 1, kButtonHeight - 1);
  QLinearGradient fill(0, 0, 0, kButtonHeight);
  fill.setColorAt(0, pressed ? QColor(0x2b, 0x2f, 0x38) : QColor(0x47, 0x4d, 0x5a));
  fill.setColorAt(0.5, pressed ? QColor(0x1f, 0x22, 0x29) : QColor(0x2c, 0x30, 0x39));
  fill.setColorAt(1, pressed ? QColor(0x16, 0x18, 0x1d) : QColor(0x1a, 0x1c, 0x22));
  p.setPen(QPen(QColor(0x08, 0x09, 0x0c), 1));
  p.setBrush(fill);
  p.drawRoundedRect(frame, 9, 9);

  // A soft sheen along the upper rim; weaker when pressed, so the button looks pushed in.
  QLinearGradient sheen(0, 1, 0, kButtonHeight / 2.0);
  sheen.setColorAt(0, QColor(255, 255, 255, pressed ? 25 : 70));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(QPen(QBrush(sheen), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 8, 8);

  // Starts at x 31, right of the 22-pixel icon drawn at x 7, and is 65 pixels wide.
  const QRectF text_box(31, 0, kButtonWidth - 35, kButtonHeight);
  QFont text_font = font(12, true);
  // Shrinks the bold font one pixel at a time until the word fits the box or the size reaches 8; a
  // word still too wide at 8 pixels is drawn at that size.
  while (QFontMetricsF(text_font).horizontalAdvance(word) > text_box.width() &&
         text_font.pixelSize() > 8) {
    text_font.setPixelSize(text_font.pixelSize() - 1);
  }
  const double text_width = QFontMetricsF(text_font).horizontalAdvance(word);

  if (pressed) {
    const QPointF centre = text_box.center();
    // Radius half the text width plus 10; the translate, scale and translate below squash it to 45
    // percent of its height about the box centre, so a 40-pixel word gets an ellipse 30 wide and
    // 13.5 high on each side.
    QRadialGradient glow(centre, text_width / 2 + 10);
    glow.setColorAt(0, QColor(0xc8, 0xc8, 0xc8, 185));
    glow.setColorAt(0.6, QColor(0xa0, 0xa0, 0xa0, 90));
    glow.setColorAt(1, QColor(0x80, 0x80, 0x80, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.save();
    p.translate(centre);
    p.scale(1.0, 0.45);
    p.translate(-centre);
    p.drawEllipse(centre, text_width / 2 + 10, text_width / 2 + 10);
    p.restore();
  }

  p.save();
  // The icon sits half a pixel lower when pressed, as the text does through nudge.
  p.translate(7, pressed ? 7 : 6.5);
  icon(p);
  p.restore();

  p.setFont(text_font);
  const QPointF nudge(0, pressed ? 0.5 : 0);
  p.setPen(QColor(0, 0, 0, 170));
  p.drawText(text_box.translated(nudge + QPointF(0, 1)), Qt::AlignCenter, word);
  p.setPen(pressed ? QColor(0xf4, 0xf4, 0xf4) : Qt::white);
  p.drawText(text_box.translated(nudge), Qt::AlignCenter, word);
  return image;
}

// The panels' small picture buttons: 92 x 21, a word on a dark pill with an amber rim.
QImage panel_button(const QString& word) {
  // Same shadow-then-white text order as button(), but the text is centred over the whole frame
  // since there is no icon.
  constexpr int width = 92;
  constexpr int height = 21;
  QImage image = blank(width, height);
  QPainter p(&image);
  begin(p);
  const QRectF frame(0.5, 0.5, width - 1, height - 1);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, QColor(0x4a, 0x50, 0x5e));
  fill.setColorAt(1, QColor(0x1c, 0x1f, 0x26));
  p.setPen(QPen(QColor(0xf0, 0xa8, 0x30, 200), 1));
  p.setBrush(fill);
  p.drawRoundedRect(frame, 6, 6);
  p.setFont(font(11, true));
  p.setPen(QColor(0, 0, 0, 170));
  p.drawText(frame.translated(0, 1), Qt::AlignCenter, word);
  p.setPen(Qt::white);
  p.drawText(frame, Qt::AlignCenter, word);
  return image;
}

// Backgrounds.

QImage frame_background() {
  constexpr int width = 1024;
  constexpr int height = 1080;
  // Opaque RGB32, as it is saved as JPEG; the base gradient fills every pixel before anything else
  // is drawn.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  begin(p);

  QLinearGradient base(0, 0, width * 0.3, height);
  base.setColorAt(0, QColor(0x24, 0x2b, 0x3a));
  base.setColorAt(1, QColor(0x0c, 0x0e, 0x14));
  p.fillRect(image.rect(), base);

  QRadialGradient light(QPointF(width * 0.25, height * 0.1), width * 0.8);
  light.setColorAt(0, QColor(0x3d, 0x55, 0x80, 70));
  light.setColorAt(1, QColor(0x3d, 0x55, 0x80, 0));
  p.fillRect(image.rect(), light);

  // Faint woven threads: long, shallow waves, so the pattern stays quiet behind the panels.
  p.setBrush(Qt::NoBrush);
  // Rows every 36 pixels; the bound runs one row past the bottom, so for 1080 there are 31 rows,
  // the last at y 1080.
  for (int row = 0; row * 36 < height + 36; ++row) {
    const double y = row * 36.0;
    QPainterPath thread;
    thread.moveTo(-20, y);
    // Each wave segment is 120 wide, starting at x -20 and going on past width + 40, so both ends
    // begin off the picture.
    for (int x = -20; x < width + 40; x += 120) {
      thread.cubicTo(x + 30, y - 7, x + 90, y + 7, x + 120, y);
    }
    // Even rows are slightly brighter than odd ones, alpha 9 against 6.
    p.setPen(QPen(QColor(255, 255, 255, row % 2 == 0 ? 9 : 6), 1.2));
    p.drawPath(thread);
  }
  for (int column = 0; column * 36 < width + 36; ++column) {
    // Half a spacing in, so the lines fall at x 18, 54, 90 and so on.
    const double x = column * 36.0 + 18;
    p.setPen(QPen(QColor(0, 0, 0, 22), 1));
    p.drawLine(QPointF(x, 0), QPointF(x, height));
  }

  QRadialGradient vignette(QPointF(width / 2.0, height / 2.0), height * 0.75);
  // Clear out to 60 percent of the radius, darkening toward the corners.
  vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
  vignette.setColorAt(1, QColor(0, 0, 0, 110));
  p.fillRect(image.rect(), vignette);
  return image;
}

QImage panel_background() {
  constexpr int width = 612;
  constexpr int height = 174;
  QImage image(width, height, QImage::Format_RGB32);
  // Filled first because a new QImage holds undefined pixels and the rounded frame leaves its
  // corners undrawn.
  image.fill(QColor(0x12, 0x14, 0x19));
  QPainter p(&image);
  begin(p);

  const QRectF frame(0.5, 0.5, width - 1, height - 1);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, QColor(0x33, 0x39, 0x46));
  fill.setColorAt(1, QColor(0x1d, 0x21, 0x29));
  p.setPen(QPen(QColor(0x0a, 0x0b, 0x0e), 1));
  p.setBrush(fill);
  p.drawRoundedRect(frame, 7, 7);

  // Title band behind the label at the top left.
  QLinearGradient band(0, 0, width, 0);
  band.setColorAt(0, QColor(255, 255, 255, 22));
  band.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  // A 33-pixel band fading from left to right, with the amber accent line just below it at y 35,
  // fading out by x 440.
  p.drawRoundedRect(QRectF(2, 2, width - 4, 33), 6, 6);

  QLinearGradient accent(12, 0, 440, 0);
  accent.setColorAt(0, QColor(0xf0, 0xa8, 0x30, 220));
  accent.setColorAt(1, QColor(0xf0, 0xa8, 0x30, 0));
  p.setPen(QPen(QBrush(accent), 2));
  p.drawLine(QPointF(12, 35), QPointF(440, 35));

  QLinearGradient rim(0, 1, 0, 20);
  rim.setColorAt(0, QColor(255, 255, 255, 55));
  rim.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(QPen(QBrush(rim), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 6, 6);
  return image;
}

// Program icon, as a picture and as SVG of the same shapes.

constexpr double kSunX = 64;
// Shared by icon_picture and icon_svg so the picture and the SVG place the sun the same way.
constexpr double kSunY = 54;
constexpr double kSunRadius = 24;
// Vertical positions of the three threads, one per index of the colour lists in both icon
// functions.
constexpr double kThreadRows[] = {80, 94, 108};

// Each thread is one S-shaped curve across the icon; neighbours bend the opposite way.
double thread_bend(int row) {
  // Rows 0 and 2 bend up first, row 1 down first.
  return row % 2 == 0 ? 12 : -12;
}

// SVG path text for the same cubic icon_picture draws, from (18, y) through controls at x 49 and
// 79 to (110, y); %1 is used for both the start and end y. Row 0 gives M 18 80 C 49 68 79 92 110
// 80.
QString thread_path(int row) {
  const double y = kThreadRows[row];
  const double bend = thread_bend(row);
  return QString("M 18 %1 C 49 %2 79 %3 110 %1").arg(y).arg(y - bend).arg(y + bend);
}

QImage icon_picture() {
  QImage image = blank(128, 128);
  QPainter p(&image);
  begin(p);

  QLinearGradient back(0, 0, 0, 128);
  back.setColorAt(0, QColor(0x2a, 0x2f, 0x5c));
  back.setColorAt(1, QColor(0x10, 0x12, 0x2a));
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(4, 4, 120, 120), 26, 26);

  // The glow reaches 1.9 times the sun's radius, 45.6 pixels, drawn before the sun so the sun
  // covers its middle.
  QRadialGradient glow(QPointF(kSunX, kSunY), kSunRadius * 1.9);
  glow.setColorAt(0, QColor(0xff, 0xd8, 0x6b, 150));
  glow.setColorAt(1, QColor(0xff, 0xd8, 0x6b, 0));
  p.setBrush(glow);
  p.drawEllipse(QPointF(kSunX, kSunY), kSunRadius * 1.9, kSunRadius * 1.9);

  // Highlight 8 pixels up and left of the centre with 1.4 times the radius, so the lower right
  // shades to the darker colour.
  QRadialGradient sun(QPointF(kSunX - 8, kSunY - 8), kSunRadius * 1.4);
  sun.setColorAt(0, QColor(0xff, 0xf3, 0xc0));
  sun.setColorAt(1, QColor(0xf5, 0xa6, 0x23));
  p.setBrush(sun);
  p.drawEllipse(QPointF(kSunX, kSunY), kSunRadius, kSunRadius);

  // Same colours and order as colours[] in icon_svg.
  const QColor threads[] = {QColor(0x6e, 0xe7, 0xd8), QColor(0xff, 0xff, 0xff),
                            QColor(0xf2, 0x8b, 0xb8)};
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double y = kThreadRows[i];
    const double bend = thread_bend(i);
    QPainterPath thread;
    thread.moveTo(18, y);
    thread.cubicTo(49, y - bend, 79, y + bend, 110, y);
    p.setPen(QPen(threads[i], 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(thread);
  }
  return image;
}

// Repeats icon_picture's shapes by hand, so a colour or size changed in one must be changed in the
// other. stop-opacity 0.59 matches alpha 150 of 255. The sun gradient uses box fractions of the
// 48-pixel circle: cx 0.33 puts the centre about 16 in from the left edge at 40, near kSunX - 8,
// and r 0.7 gives 33.6, that is kSunRadius * 1.4.
QString icon_svg() {
  QString svg;
  QTextStream out(&svg);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" "
         "viewBox=\"0 0 128 128\">\n"
      << "  <defs>\n"
      << "    <linearGradient id=\"back\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
      << "      <stop offset=\"0\" stop-color=\"#2a2f5c\"/>\n"
      << "      <stop offset=\"1\" stop-color=\"#10122a\"/>\n"
      << "    </linearGradient>\n"
      << "    <radialGradient id=\"glow\">\n"
      << "      <stop offset=\"0\" stop-color=\"#ffd86b\" stop-opacity=\"0.59\"/>\n"
      << "      <stop offset=\"1\" stop-color=\"#ffd86b\" stop-opacity=\"0\"/>\n"
      << "    </radialGradient>\n"
      << "    <radialGradient id=\"sun\" cx=\"0.33\" cy=\"0.33\" r=\"0.7\">\n"
      << "      <stop offset=\"0\" stop-color=\"#fff3c0\"/>\n"
      << "      <stop offset=\"1\" stop-color=\"#f5a623\"/>\n"
      << "    </radialGradient>\n"
      << "  </defs>\n"
      << "  <rect x=\"4\" y=\"4\" width=\"120\" height=\"120\" rx=\"26\" fill=\"url(#back)\"/>\n"
      << "  <circle cx=\"" << kSunX << "\" cy=\"" << kSunY << "\" r=\"" << kSunRadius * 1.9
      << "\" fill=\"url(#glow)\"/>\n"
      << "  <circle cx=\"" << kSunX << "\" cy=\"" << kSunY << "\" r=\"" << kSunRadius
      << "\" fill=\"url(#sun)\"/>\n";
  // Same order as the threads array in icon_picture.
  const char* colours[] = {"#6ee7d8", "#ffffff", "#f28bb8"};
  for (int i = 0; i < 3; ++i) {
    out << "  <path d=\"" << thread_path(i) << "\" fill=\"none\" stroke=\"" << colours[i]
        << "\" stroke-width=\"6\" stroke-linecap=\"round\"/>\n";
  }
  out << "</svg>\n";
  return svg;
}

// The sample creative.

QImage sample_title() {
  constexpr int width = 609;
  constexpr int height = 177;
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  begin(p);

  QLinearGradient back(0, 0, width, height);
  back.setColorAt(0, QColor(0x12, 0x4e, 0x66));
  back.setColorAt(1, QColor(0x2b, 0x1d, 0x5a));
  p.fillRect(image.rect(), back);

  p.setPen(Qt::NoPen);
  const struct {
    double x, y, r;
    // Centre x and y, radius and alpha of each translucent circle.
    int alpha;
  } bubbles[] = {{520, 40, 70, 28}, {575, 140, 45, 22}, {440, 150, 30, 18}, {60, 170, 55, 16}};
  for (const auto& b : bubbles) {
    p.setBrush(QColor(255, 255, 255, b.alpha));
    p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
  }
  // The movie's square, in the same orange.
  p.setBrush(QColor(0xf0, 0x7a, 0x28));
  p.drawRoundedRect(QRectF(470, 62, 54, 54), 4, 4);

  // The grey copy two pixels right and down is the shadow; the white text goes over it.
  p.setFont(font(40, true));
  p.setPen(QColor(0, 0, 0, 110));
  p.drawText(QPointF(32, 92), "Sample Creative");
  p.setPen(Qt::white);
  p.drawText(QPointF(30, 90), "Sample Creative");
  p.setFont(font(16, false));
  p.setPen(QColor(0xd8, 0xe8, 0xf0));
  p.drawText(QPointF(32, 124), "A moving square to customise with Brightloom");
  return image;
}

QImage sample_picture() {
  constexpr int width = 320;
  constexpr int height = 240;
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  begin(p);

  // The colour stays flat from 0.7 down to the bottom, since a gradient pads past its last stop.
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
  sky.setColorAt(0.7, QColor(0xbf, 0xe3, 0xf7));
  p.fillRect(image.rect(), sky);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xff, 0xe0, 0x6a));
  // Sun drawn before the hills so the hills can overlap it.
  p.drawEllipse(QPointF(250, 58), 26, 26);

  QPainterPath far_hill;
  far_hill.moveTo(0, 170);
  far_hill.cubicTo(80, 110, 170, 120, 320, 160);
  far_hill.lineTo(320, 240);
  far_hill.lineTo(0, 240);
  far_hill.closeSubpath();
  p.setBrush(QColor(0x6a, 0xa8, 0x5a));
  p.drawPath(far_hill);

  // Drawn after the far hill so it covers that hill's lower part.
  QPainterPath near_hill;
  near_hill.moveTo(0, 215);
  near_hill.cubicTo(120, 160, 220, 200, 320, 190);
  near_hill.lineTo(320, 240);
  near_hill.lineTo(0, 240);
  near_hill.closeSubpath();
  p.setBrush(QColor(0x3f, 0x85, 0x3c));
  p.drawPath(near_hill);

  p.setBrush(QColor(0x6b, 0x4a, 0x2b));
  // Trunk first, then the crown over its top.
  p.drawRect(QRectF(82, 150, 8, 34));
  p.setBrush(QColor(0x2f, 0x6e, 0x32));
  p.drawEllipse(QPointF(86, 140), 22, 24);
  return image;
}

// Output.

bool save(const QImage& image, const QString& path, const char* format, int quality = -1) {
  // Quality -1 leaves the format's default; only the JPEG background passes a quality. A failure
  // names the path on stderr.
  if (!image.save(path, format, quality)) {
    std::fprintf(stderr, "make_art: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool save_text(const QString& text, const QString& path) {
  QFile file(path);
  // Truncate replaces an existing file; a failed open or a negative write count counts as failure.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
    std::fprintf(stderr, "make_art: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Drawing needs fonts but no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  // Exit code 2 for wrong usage, 1 for a folder or file that could not be written, 0 when
  // everything was written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_art <assets folder>\n");
    return 2;
  }
  const QDir assets(QString::fromLocal8Bit(argv[1]));
  const QString art = assets.filePath("art");
  const QString resource = assets.filePath("sample/resource");
  // mkpath also creates missing parents and succeeds when the folder already exists.
  if (!QDir().mkpath(art) || !QDir().mkpath(resource)) {
    std::fprintf(stderr, "make_art: cannot create the folders under %s\n", argv[1]);
    return 1;
  }

  const struct {
    // Base of the file names: each button gets name_up.png and name_down.png.
    const char* name;
    const char* word;
    IconPainter icon;
  } buttons[] = {
      {"open", "Open", open_icon},          {"preview", "Preview", play_icon},
      {"publish", "Publish", publish_icon}, {"save", "Save", save_icon},
      {"saveas", "Save As", save_as_icon},
  };

  // Combined with every result instead of stopping at the first failure, so each picture is still
  // attempted.
  bool ok = true;
  for (const auto& b : buttons) {
    ok &= save(button(b.word, b.icon, false), art + "/" + b.name + "_up.png", "PNG");
    ok &= save(button(b.word, b.icon, true), art + "/" + b.name + "_down.png", "PNG");
  }
  // The full screen button gets only one picture, its unpressed look.
  ok &= save(button("Full Screen", full_screen_icon, false), art + "/fullscreen.png", "PNG");
  ok &= save(frame_background(), art + "/frame_background.jpg", "JPEG", 82);
  ok &= save(panel_background(), art + "/panel_background.png", "PNG");
  // Each pair is a file name and the word drawn on the small panel button.
  for (const auto& [name, word] : {std::pair{"browse", "Browse"}, std::pair{"default", "Default"},
                                   std::pair{"remove", "Remove"}}) {
    ok &= save(panel_button(word), art + "/" + name + ".png", "PNG");
  }
  ok &= save(icon_picture(), art + "/icon.png", "PNG");
  ok &= save_text(icon_svg(), art + "/icon.svg");

  ok &= save(sample_title(), resource + "/title.png", "PNG");
  ok &= save(sample_picture(), resource + "/picture.png", "PNG");
  return ok ? 0 : 1;
}
