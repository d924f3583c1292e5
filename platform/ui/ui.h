// The declarative UI layer in one include: views, modifiers, layout and rendering.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/environment_values.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/layout.h"
#include "platform/ui/readers.h"
#include "platform/ui/renderer.h"
#include "platform/ui/shapes.h"
#include "platform/ui/stacks.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
