// The buddy's blink, timed by the page rather than by an endless style animation: between
// two blinks nothing on the page changes, so the web view has nothing to paint and sleeps.
import { useEffect, type RefObject } from "react";
import { usePageVisible, useReducedMotion } from "../hooks";

/** Every 3.4 s the open eyes give way to the closed ones for the last 3.53 % of the period. */
export const BLINK_PERIOD_MS = 3400;
export const BLINK_SHUT_MS = 120;
/** The sprite's class while its eyes are shut; the style sheet swaps the eyes. */
export const SHUT_CLASS = "mshut";

/**
 * Blinks the sprite while `blinks`. The class goes straight onto the element: a blink is
 * not worth a render. No timer runs while its page is hidden or the system asks for
 * reduced motion; the eyes stay open then. A sprite scrolled or laid out of view rests
 * too: every blink costs the web view a paint, and one nobody can see is not worth it.
 */
export function useBlink(sprite: RefObject<HTMLElement | null>, blinks: boolean): void {
  const visible = usePageVisible();
  const reduced = useReducedMotion();
  const active = blinks && visible && !reduced;
  useEffect(() => {
    const element = sprite.current;
    if (!active || !element) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const close = () => {
      element.classList.add(SHUT_CLASS);
      timer = setTimeout(open, BLINK_SHUT_MS);
    };
    const open = () => {
      element.classList.remove(SHUT_CLASS);
      timer = setTimeout(close, BLINK_PERIOD_MS - BLINK_SHUT_MS);
    };
    const start = () => {
      if (timer === undefined) timer = setTimeout(close, BLINK_PERIOD_MS - BLINK_SHUT_MS);
    };
    const rest = () => {
      clearTimeout(timer);
      timer = undefined;
      // Even a removal that changes nothing would touch the attribute and restyle.
      if (element.classList.contains(SHUT_CLASS)) element.classList.remove(SHUT_CLASS);
    };
    // Where the page cannot tell, the sprite counts as in view.
    const view =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver((entries) => (entries[entries.length - 1].isIntersecting ? start() : rest()))
        : undefined;
    view?.observe(element);
    start();
    return () => {
      view?.disconnect();
      rest();
    };
  }, [active, sprite]);
}
