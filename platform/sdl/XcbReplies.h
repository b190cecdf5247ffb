// The X server's replies read through XCB on SDL's connection, so that its errors come back to the reading: owned
// replies, RandR's version and the CRTCs that show a picture.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace XcbReplies
{
struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply> using ReplyOf = std::unique_ptr<Reply, FreeReply>;

// The reply, or null with the error (if any) freed.
template <class Reply> ReplyOf<Reply> Answer(Reply* reply, xcb_generic_error_t* error)
{
    std::free(error);
    return ReplyOf<Reply>(reply);
}

// True when the server has RandR at the given version or later; false without RandR or an answer.
bool RandrAtLeast(xcb_connection_t* connection, unsigned major, unsigned minor);

// A CRTC that shows a picture: its place in the root window's coordinates and its mode.
struct Crtc
{
    int x, y, width, height;
    xcb_randr_mode_t mode;
};

// The CRTCs of the screen's resources that show a picture (a mode and a size), asked together; one whose
// configuration changed between the requests is passed over (its change brings another notice). Empty when the
// server answers none.
std::vector<Crtc> ShowingCrtcs(xcb_connection_t* connection,
                               const xcb_randr_get_screen_resources_current_reply_t& resources);
} // namespace XcbReplies
