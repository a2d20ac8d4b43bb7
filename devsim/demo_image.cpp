// The demo description is kept readable in demo_image.txt (UTF-8). This unit
// is compiled for code page 932, so its names arrive here as the Shift-JIS
// bytes that a device stores.
#include "demo_image.h"

const char DEMO_IMAGE_DESCRIPTION[] =
#include "demo_image_text.inc"
    ;
