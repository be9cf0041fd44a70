// Plays one movie in a FlashView and prints "parsed" (or "failed REASON") on stdout the moment
// the runtime has parsed it. It keeps playing until killed, so that run.py can read the peak
// memory of all its processes first.
//
//   bench_play_start MOVIE.swf

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "platform/flash/flash_view.hpp"

int main(int argc, char** argv) {
  using brightloom::FlashView;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s MOVIE.swf\n", argv[0]);
    return 2;
  }
  brightloom::prepare_flash_runtime();
  QApplication app(argc, argv);

  FlashView view;
  view.resize(800, 600);
  view.show();
  QObject::connect(&view, &FlashView::movie_parsed, [] {
    std::printf("parsed\n");
    std::fflush(stdout);
  });
  QObject::connect(&view, &FlashView::movie_failed, [](const QString& reason) {
    std::printf("failed %s\n", qPrintable(reason));
    std::fflush(stdout);
    QCoreApplication::exit(1);
  });
  view.DisableLocalSecurity();
  view.set_Movie(QString::fromLocal8Bit(argv[1]));

  // Never outlive a runner that died.
  QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(3); });
  return app.exec();
}
