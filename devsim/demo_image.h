// The built-in demo image, as an image builder description.
#pragma once

// Shift-JIS names; see demo_image.txt for what the image holds.
extern const char DEMO_IMAGE_DESCRIPTION[];
