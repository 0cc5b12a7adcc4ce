# The picture-open dialog: Qt's own file dialog with our preview pane.
target_sources(classlib_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/open_picture_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_picture_dialog_pane.cpp
)
# The pane's logic lives with the Qt-free half.
target_include_directories(classlib_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
