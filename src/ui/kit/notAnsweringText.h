#pragma once

#include <QString>

// What the user is told about a file or folder whose disk or network share stopped answering
// (MountWork found its mount silent): not that it is gone or broken, only that it does not answer
// now, so trying again later is the remedy.
namespace quillmer::NotAnsweringText {

// "文件没有响应": the title where a file was to be shown.
QString file();
// The line under it.
QString fileDetail();
// "没有响应": an item of a listing, in place of its size.
QString entry();
// A listing or a check of a folder, as one text.
QString folder();

} // namespace quillmer::NotAnsweringText
