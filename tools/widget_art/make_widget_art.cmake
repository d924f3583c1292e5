# Writes the widget extension's art as SVG from the templates next to this script (the build then
# draws each SVG to PNG per scale for the bundle).
#   cmake -DOUT_DIR=<folder> -P make_widget_art.cmake
# Trophies: img_trophy_MM_{on,off,on_bronze,off_new} for every month; progress rings, the finish
# mark, the streak fires and the cycle-row day images.
if(NOT OUT_DIR)
  message(FATAL_ERROR "make_widget_art.cmake: OUT_DIR is required")
endif()
set(HERE ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})

# emit(TEMPLATE NAME): fills TEMPLATE with the variables in scope and writes NAME.svg.
function(emit template name)
  file(READ ${HERE}/${template} text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE ${OUT_DIR}/${name}.svg "${text}")
endfunction()

# Trophies: gold when the month is won whole, bronze from 10 wins in the new style, grey
# otherwise; the new style's grey is lighter with dashed handles.
set(SPARKLES "<path d=\"M92 10 l2.5 6 6 2.5 -6 2.5 -2.5 6 -2.5 -6 -6 -2.5 6 -2.5 Z M16 62 l1.6 4 4 1.6 -4 1.6 -1.6 4 -1.6 -4 -4 -1.6 4 -1.6 Z\" fill=\"#FFD23F\"/>")
foreach(month RANGE 1 12)
  if(month LESS 10)
    set(MONTH "0${month}")
  else()
    set(MONTH "${month}")
  endif()
  set(OPACITY 1)

  set(LIGHT "#FFE27A")
  set(DARK "#F2B01E")
  set(BASE "#C98A12")
  set(INK "#8A5A00")
  set(EXTRA "${SPARKLES}")
  emit(trophy.svg.in img_trophy_${MONTH}_on)

  set(LIGHT "#F6C79A")
  set(DARK "#C7773A")
  set(BASE "#9A5526")
  set(INK "#6B3512")
  set(EXTRA "")
  emit(trophy.svg.in img_trophy_${MONTH}_on_bronze)

  set(LIGHT "#E4E7EC")
  set(DARK "#AEB4BE")
  set(BASE "#8F96A1")
  set(INK "#6B7280")
  emit(trophy.svg.in img_trophy_${MONTH}_off)

  set(LIGHT "#EEF0F3")
  set(DARK "#C9CED6")
  set(BASE "#B3B9C3")
  set(INK "#8F96A1")
  set(OPACITY 0.85)
  emit(trophy.svg.in img_trophy_${MONTH}_off_new)
endforeach()

set(COLOR "#FFFFFF")
emit(progress_circle.svg.in dc_progress_circle_white)
set(COLOR "#2D3138")
emit(progress_circle.svg.in dc_progress_circle_black)
emit(finish.svg.in dc_finish_image)

# Fires: lit (orange to yellow), not lit today (grey), and the large unlit fire on its logs.
set(LOGS "")
set(SIZE 64)
set(OUTER_BOTTOM "#FF3D1F")
set(OUTER_TOP "#FF9A1F")
set(INNER_BOTTOM "#FFB81F")
set(INNER_TOP "#FFE680")
emit(flame.svg.in streak_today)
set(OUTER_BOTTOM "#B7BDC7")
set(OUTER_TOP "#D3D7DE")
set(INNER_BOTTOM "#E4E7EC")
set(INNER_TOP "#F1F3F6")
emit(flame.svg.in streak_not_today)
set(SIZE 128)
set(LOGS "<g fill=\"#C8B9AA\"><rect x=\"26\" y=\"106\" width=\"76\" height=\"12\" rx=\"6\" transform=\"rotate(10 64 112)\"/><rect x=\"26\" y=\"106\" width=\"76\" height=\"12\" rx=\"6\" transform=\"rotate(-10 64 112)\" fill=\"#B5A595\"/></g>")
emit(flame.svg.in streak_fire_not_start)

# Cycle-row days: a lit disc with a white flame when won; a disc with a flame cut out of it
# (drawn as a template in the tint) when not.
set(FLAME "M11 4 C12.5 7 15.5 8.5 15.5 12.5 C15.5 15.5 13.5 17.5 11 17.5 C8.5 17.5 6.5 15.5 6.5 12.5 C6.5 10.5 7.7 9.2 8.7 8.2 C9 9.6 9.6 10.3 10.3 10.7 C9.8 8.4 10 6.2 11 4 Z")
set(TOP "#FF9A1F")
set(BOTTOM "#FF4D1F")
set(CUTOUT "")
set(MARK "<path d=\"${FLAME}\" fill=\"#FFFFFF\"/>")
emit(day.svg.in day_finish)
set(TOP "#000000")
set(BOTTOM "#000000")
set(CUTOUT "${FLAME}")
set(MARK "")
emit(day.svg.in day_not_finish)

set(BOX "#FF5A3D")
set(LID "#FF7A45")
set(RIBBON "#FFC93C")
emit(gift.svg.in day_finish_gift)
set(BOX "#C9CED6")
set(LID "#D6DAE0")
set(RIBBON "#EEF0F3")
emit(gift.svg.in day_not_finish_gift)
