// The GDI+ stand-in in one include: start-up, images, bitmaps, graphics, pens, brushes, paths and fonts.
#pragma once

#include "gdi/GdiplusBitmap.h"
#include "gdi/GdiplusBrush.h"
#include "gdi/GdiplusFont.h"
#include "gdi/GdiplusFontFamily.h"
#include "gdi/GdiplusGraphics.h"
#include "gdi/GdiplusGraphicsPath.h"
#include "gdi/GdiplusImage.h"
#include "gdi/GdiplusPen.h"
#include "gdi/GdiplusPrivateFontCollection.h"
#include "gdi/GdiplusStartup.h"
#include "gdi/GdiplusTypes.h"
