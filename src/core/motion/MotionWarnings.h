// What the warnings about a missing motion add, shared by the motion statements and the
// player's control.
#pragma once

#include <string>

namespace quorvane {

// " (none in the motion files BODY/<type>.BED lists)": names the body description whose
// motion files lack the motion (a motion file cut short or missing loses motions).
std::string motionFilesOf(const std::string& type);

}  // namespace quorvane
