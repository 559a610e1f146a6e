#pragma once
// The Images folder of the month being chosen, listed ahead on a pool thread
// while the user picks the sort keys and the month loads, so that the month's
// completeness does not wait for the folder to be read. One listing is kept:
// the last folder's, for as long as the folder stays as it was.
#include "images/FolderNames.h"

#include <QString>
#include <functional>
#include <memory>

namespace ImageFiles {

class EarlyListing
{
public:
    // Starts listing folder unless its listing is under way or kept and the
    // folder has not changed since that listing began. A listing of another
    // folder stops and is dropped.
    static void start(const QString &folder);
    // The listing of folder as it is now: waits for the one under way (until
    // stop, asked now and then, says true); none when there is no listing of
    // folder, it could not be read to its end, or the folder has changed
    // since it began or within a clock tick before (the caller lists the
    // folder itself).
    static std::shared_ptr<const FolderNames> take(const QString &folder, const std::function<bool()> &stop = {});
    // Stops the listing under way and drops the kept one.
    static void forget();
};

} // namespace ImageFiles
