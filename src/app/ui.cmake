# The window library: the Qt window, its settings content and footer, the window's event task,
# and the application's window, on top of the whole core.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(quendle_ui STATIC
  app_window.cpp
  elided_label.cpp
  event_task.cpp
  ui.cpp
  widget_footer.cpp
  widget_main.cpp)
target_include_directories(quendle_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quendle_ui PUBLIC quendle_core Qt6::Widgets)
