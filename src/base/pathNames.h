#pragma once

#include <QString>

// The forms the client gives a video's names when it tells a server about them. The requests and
// privacy mode's masking both take them from here, so what is sent is what is masked.
namespace quillmer::PathNames {

// The file name without its last extension, as the node's title: "a.b.mp4" → "a.b",
// "season 1/ep.mp4" → "season 1/ep" (only the last component's extension goes). A name that
// leaves nothing but white space is used whole.
QString title(const QString& fileName);
// The file's path below the folder; a file outside it keeps its path without the leading "/".
// "/a/Videos2/x.mp4" is not below "/a/Videos": the folder must end at a "/" of the path.
QString relativePath(const QString& path, const QString& folderPath);
// A name as a request header carries it: letters, digits and the punctuation a URL path may hold
// stay; every other byte of its UTF-8 form becomes "%XX".
QString headerEncoded(const QString& name);

} // namespace quillmer::PathNames
