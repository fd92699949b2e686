export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  side: "top" | "bottom";
  /** The arrow's distance from the tooltip's left edge. */
  arrowLeft: number;
}

export const TOOLTIP_WIDTH = 200;
const GAP = 8;
const EDGE = 12;
const UNMEASURED_HEIGHT = 60;

/** Where the info tooltip goes for an icon in a window of the given width and height. */
export function placeTooltip(
  icon: Box,
  asked: "top" | "bottom",
  measuredHeight: number | undefined,
  viewport: { width: number; height: number },
): Placement {
  const height = measuredHeight ?? UNMEASURED_HEIGHT;
  const above = icon.top - height - GAP;
  const below = icon.top + icon.height + GAP;
  let side: "top" | "bottom";
  if (asked === "top") {
    side = above < EDGE ? "bottom" : "top";
  } else {
    side = viewport.height - (below + height) < EDGE ? "top" : "bottom";
  }
  const centre = icon.left + icon.width / 2;
  const maxLeft = viewport.width - EDGE - TOOLTIP_WIDTH;
  const left = Math.max(EDGE, Math.min(centre - TOOLTIP_WIDTH / 2, maxLeft));
  const arrowLeft = Math.max(EDGE, Math.min(centre - left, TOOLTIP_WIDTH - EDGE));
  return { left, top: side === "top" ? above : below, side, arrowLeft };
}
