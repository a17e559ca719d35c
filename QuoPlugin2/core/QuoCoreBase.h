// The layer the core sits on: the highest framework layer present in this build.
#pragma once

#if __has_include("QuoImage.h")
#define QUO_HAVE_IMAGE 1
#endif

#if __has_include("QuoPreview.h")
#include "QuoPreview.h"
using QuoCoreBase = QuoPreview;
#define QUO_HAVE_PREVIEW 1
#define QUO_HAVE_DIALOG 1
#elif __has_include("QuoDialog.h")
#include "QuoDialog.h"
using QuoCoreBase = QuoDialog;
#define QUO_HAVE_DIALOG 1
#elif defined(QUO_HAVE_IMAGE)
#include "QuoImage.h"
using QuoCoreBase = QuoImage;
#else
#include "QuoState.h"
using QuoCoreBase = QuoState;
#endif
