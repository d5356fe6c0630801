/* Pointer and keyboard input made by KWin itself, through its fake-input
 * protocol: what reaches the compositor as a mouse and a keyboard would,
 * which X input sent to Xwayland never does. Reads commands, one a line:
 *
 *   move X Y       the pointer to X,Y on the screen
 *   button 1|0     the left button pressed or released
 *   key CODE 1|0   a key (a Linux input code) pressed or released
 *   sync           answers "synced" once KWin has handled all before it
 *
 * KWin offers the protocol only with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
 */

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake_input;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version)
{
    (void)data;
    /* Absolute motion came in version 3, keys in 4. */
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwin_fake_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        fprintf(stderr, "kwin_fake_input: the compositor offers no org_kde_kwin_fake_input 4\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Kelvorin tests", "drive the program as a person would");

    char line[128];
    int status = 0;
    while (fgets(line, sizeof line, stdin) != NULL) {
        double x, y;
        unsigned code, state;
        if (sscanf(line, "move %lf %lf", &x, &y) == 2)
            org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
        else if (sscanf(line, "button %u", &state) == 1)
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, state);
        else if (sscanf(line, "key %u %u", &code, &state) == 2)
            org_kde_kwin_fake_input_keyboard_key(fake_input, code, state);
        else if (strcmp(line, "sync\n") == 0) {
            if (wl_display_roundtrip(display) < 0) {
                status = 1;
                break;
            }
            printf("synced\n");
            fflush(stdout);
            continue;
        } else {
            fprintf(stderr, "kwin_fake_input: not understood: %s", line);
            status = 1;
            break;
        }
        if (wl_display_flush(display) < 0) {
            status = 1;
            break;
        }
    }
    wl_display_disconnect(display);
    return status;
}
