/*
 * Registers the art resources once, however often init_art_resources is called.
 */
#include "assets/art.hpp"

#include <QtCore/qglobal.h>

static void init_art() {
  Q_INIT_RESOURCE(art);
}

namespace brightloom {

void init_art_resources() {
  // A static local's initializer runs only once, even when first calls happen concurrently.
  static const bool done = (init_art(), true);
  (void)done;
}

}  // namespace brightloom
