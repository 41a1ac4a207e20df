// Dragging an image file out of the program through OLE: the data object
// that offers the file in seven formats, its format enumerator, the drop
// source, the floating card beside the cursor, and DoDragDrop. Main thread.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <filesystem>

#include "library/drag_source.hpp"

namespace zorvek {

inline constexpr const wchar_t* DRAG_PREVIEW_CLASS = L"ZorvekDragPreview";

// Drags the file out, offering only a copy; returns when the drop or the
// cancel is done. The drop effect when DoDragDrop succeeded, else its error.
HRESULT start_image_drag(const std::filesystem::path& path);

// The drag's data object for one file, with one reference the caller owns.
IDataObject* create_drag_data_object(const std::filesystem::path& path);
// The drag's drop source, with one reference the caller owns.
IDropSource* create_drag_drop_source();

// The card shown during a drag; null when none is shown.
HWND drag_preview_window();

}  // namespace zorvek
