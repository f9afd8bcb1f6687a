# The window library: the Qt window, its settings content and footer, the window's event task,
# and the State's window maker. It needs the whole core, so it is left out until the core's
# pieces exist.
if(NOT core_sources OR NOT TARGET quendle_keyboard OR NOT TARGET quendle_microphone
   OR NOT TARGET quendle_client OR NOT TARGET quendle_toolkit)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(quendle_ui STATIC
  elided_label.cpp
  event_task.cpp
  state_window.cpp
  ui.cpp
  widget_footer.cpp
  widget_main.cpp)
target_include_directories(quendle_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quendle_ui PUBLIC quendle_core Qt6::Widgets)

