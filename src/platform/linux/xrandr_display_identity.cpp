/*
 * Builds the set of screens in use from a fresh X connection on each call. The outputs are walked
 * once to count how many share each CRTC and to note an id for each external one, and a second
 * pass then turns those notes into the result. Without a display or its screen resources the set
 * comes back empty.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "platform/linux/pet_system.hpp"

namespace platform::linux_impl {

namespace {

// Caps the outputs that are switched on, not those listed: unplugged or dark ones do not use up a
// place.
constexpr std::size_t MAX_DISPLAYS = 16;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ResourcesFree {
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
  void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};

// Laptop panels: the connector types a built-in screen uses.
bool built_in(std::string_view name) {
  for (std::string_view prefix : {"eDP", "LVDS", "DSI"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

struct Edid {
  unsigned vendor = 0;
  unsigned model = 0;
  unsigned serial = 0;
};

std::optional<Edid> read_edid(Display* display, RROutput output) {
  // True asks for an existing atom only: when the server has no such name, no output can carry the
  // property.
  Atom edid_atom = XInternAtom(display, "EDID", True);
  if (edid_atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so 64 asks for up to 256 bytes.
  if (XRRGetOutputProperty(display, output, edid_atom, 0, 64, False, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
    return std::nullopt;
  }
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  // Bytes 8 to 15 are decoded below, hence at least 16. An output without the property reports
  // format 0 and stops here too.
  if (format != 8 || count < 16) return std::nullopt;
  static constexpr std::array<unsigned char, 8> HEADER{0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  for (std::size_t i = 0; i < HEADER.size(); ++i) {
    if (data[i] != HEADER[i]) return std::nullopt;
  }
  // The manufacturer id is stored big-endian, the product code and serial little-endian,
  // as the system reports them elsewhere.
  Edid edid;
  edid.vendor = (unsigned{data[8]} << 8) | data[9];
  edid.model = unsigned{data[10]} | (unsigned{data[11]} << 8);
  // Widening to unsigned before the shift keeps a top byte of 0x80 or more out of an int's sign
  // bit.
  edid.serial = unsigned{data[12]} | (unsigned{data[13]} << 8) | (unsigned{data[14]} << 16) |
                (unsigned{data[15]} << 24);
  return edid;
}

}  // namespace

DisplaySet XrandrDisplayIdentity::read_display_set() const {
  // A connection of its own: the pet thread must not share the toolkit's.
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return {};
  std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
      XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get())));
  if (!resources) return {};
  DisplaySet set;
  std::map<RRCrtc, int> outputs_per_crtc;
  std::vector<std::pair<RRCrtc, std::optional<std::string>>> active;
  for (int i = 0; i < resources->noutput && active.size() < MAX_DISPLAYS; ++i) {
    std::unique_ptr<XRROutputInfo, OutputFree> info(
        XRRGetOutputInfo(display.get(), resources.get(), resources->outputs[i]));
    // A connected output without a CRTC is switched off and shows nothing.
    if (!info || info->connection != RR_Connected || info->crtc == 0) continue;
    // Built-in panels count as well: a laptop panel and a projector on one CRTC make 2, a mirror
    // set with one external screen.
    outputs_per_crtc[info->crtc] += 1;
    std::optional<std::string> id;
    if (!built_in(std::string_view(info->name, static_cast<std::size_t>(info->nameLen)))) {
      auto edid = read_edid(display.get(), resources->outputs[i]);
      // An external screen without a readable EDID still gets an id, made from zeros, so it stays
      // in the list.
      id = edid ? display_id(edid->vendor, edid->model, edid->serial) : display_id(0, 0, 0);
    }
    active.emplace_back(info->crtc, std::move(id));
  }
  // Needs the finished counts: the first output of a mirrored pair still stood at 1 when it was
  // met.
  for (const auto& [crtc, id] : active) {
    // Outputs that share one CRTC show the same picture: a mirror set.
    if (outputs_per_crtc[crtc] > 1) set.mirrored = true;
    if (id) set.external.push_back(*id);
  }
  return set;
}

}  // namespace platform::linux_impl
