// The X server's replies read through XCB: RandR's version and the CRTCs that show a picture, shared by the
// refresh rate's and the screen's readings.
#include "platform/sdl/XcbReplies.h"

namespace XcbReplies
{

bool RandrAtLeast(xcb_connection_t* connection, unsigned major, unsigned minor)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (extension == nullptr || !extension->present)
        return false;
    xcb_generic_error_t* error = nullptr;
    const auto version = Answer(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), &error), error);
    // For example, asking for 1.2: an answer of 1.3 passes on the minor number, 2.0 passes on the
    // major, and 1.1 fails.
    return version && (version->major_version > major ||
                       (version->major_version == major && version->minor_version >= minor));
}

std::vector<Crtc> ShowingCrtcs(xcb_connection_t* connection,
                               const xcb_randr_get_screen_resources_current_reply_t& resources)
{
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(&resources);
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(&resources);
    // Every request is sent before any reply is awaited, so the CRTCs cost one round trip rather
    // than one per CRTC.
    std::vector<xcb_randr_get_crtc_info_cookie_t> asked;
    for (int i = 0; i < crtcCount; ++i)
        asked.push_back(xcb_randr_get_crtc_info(connection, crtcs[i], resources.config_timestamp));
    std::vector<Crtc> showing;
    for (const xcb_randr_get_crtc_info_cookie_t& cookie : asked)
    {
        xcb_generic_error_t* error = nullptr;
        const auto crtc = Answer(xcb_randr_get_crtc_info_reply(connection, cookie, &error), error);
        // Skipped: a CRTC with no answer, a stale status, no mode, or a zero width or height.
        if (!crtc || crtc->status != XCB_RANDR_SET_CONFIG_SUCCESS || crtc->mode == XCB_NONE || crtc->width == 0 ||
            crtc->height == 0)
            continue;
        showing.push_back(Crtc{crtc->x, crtc->y, crtc->width, crtc->height, crtc->mode});
    }
    return showing;
}

} // namespace XcbReplies
