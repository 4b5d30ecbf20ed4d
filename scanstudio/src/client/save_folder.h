#pragma once

#include <QString>

// The folder that Save writes into. The profile naming it is shared by every
// user of the machine, so a folder counts only when it is the user's own.
namespace save_folder {

// Creates the missing folder with its missing parents, with the user's own
// mode, only below a folder of the user's own; links on the way there are
// resolved first, so nothing is made in a folder of another user's.
void makeMissing(const QString &folder);

// The folder with its links resolved when it is a folder the user owns and
// a file can be made in it; "" otherwise.
QString usable(const QString &folder);

// Gives a folder of the user's own with mode 0777, as earlier versions left
// the default save folder, the user's own mode: 0777 less the umask. Any
// other mode, another user's folder or a link at `folder` is left alone.
void withdrawSharedMode(const QString &folder);

}  // namespace save_folder
