// globals.cpp - the screen, its rectangle and the font: created by the
// application at start-up, shared by the block builder and the screen composer.
#include "geometry.h"
#include "view.h"

SDL_Surface* ScreenSurface = nullptr;
SDL_Rect ScreenRect = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
TTF_Font* font = nullptr;
