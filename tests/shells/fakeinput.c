// Clicks at absolute positions and presses keys in KWin through its fake-input protocol:
//   fakeinput X Y BUTTON [COUNT]   (BUTTON: 272 left, 273 right, 274 middle, evdev codes)
//   fakeinput key CODE...          (evdev key codes, pressed in order and released in reverse)
// KWin must run with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

// Stays null when the compositor does not advertise fake input, and main then exits with 1.
static struct org_kde_kwin_fake_input *input;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    // Binds at most version 4; key mode later refuses anything older, because it needs
    // keyboard_key.
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

int main(int argc, char **argv)
{
    // Bad usage exits with 2: key mode needs at least one code (argc 3), and clicking needs X, Y
    // and BUTTON (argc 4).
    if (argc < 3 || (argc < 4 && strcmp(argv[1], "key") != 0))
        return 2;
    struct wl_display *display = wl_display_connect(NULL);
    if (!display)
        return 1;
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    // One roundtrip delivers the registry globals, so input is bound by the time the check below
    // runs.
    wl_display_roundtrip(display);
    if (!input)
        return 1;
    org_kde_kwin_fake_input_authenticate(input, "test", "test input");
    if (strcmp(argv[1], "key") == 0) {
        if (org_kde_kwin_fake_input_get_version(input) < 4)
            return 1;
        for (int i = 2; i < argc; ++i) {
            org_kde_kwin_fake_input_keyboard_key(input, (uint32_t)atoi(argv[i]), 1);
            // A roundtrip after each event makes the compositor handle the keys one at a time, in
            // order.
            wl_display_roundtrip(display);
        }
        // Releases go from the last code back to the first, so for "key 29 46" key 46 is let go
        // before 29.
        for (int i = argc - 1; i >= 2; --i) {
            org_kde_kwin_fake_input_keyboard_key(input, (uint32_t)atoi(argv[i]), 0);
            wl_display_roundtrip(display);
        }
        wl_display_disconnect(display);
        return 0;
    }
    org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(atof(argv[1])),
                                                    wl_fixed_from_double(atof(argv[2])));
    wl_display_roundtrip(display);
    usleep(50000);
    // COUNT defaults to 1; a non-numeric COUNT turns into 0 through atoi, so nothing is clicked.
    const int count = argc > 4 ? atoi(argv[4]) : 1;
    const uint32_t button = (uint32_t)atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        // BUTTON 0 sends no button events, so "fakeinput 10 20 0 3" only moves the pointer and
        // waits about 180 ms.
        if (button) {
            org_kde_kwin_fake_input_button(input, button, 1);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(input, button, 0);
        }
        wl_display_roundtrip(display);
        usleep(60000);
    }
    wl_display_disconnect(display);
    return 0;
}
