import { useEffect, useRef } from "react";

/** Calls `onFocus` whenever the window regains focus and `onBlur` when it loses it. */
export function useWindowFocus(onFocus?: () => void, onBlur?: () => void): void {
  const latest = useRef({ onFocus, onBlur });
  latest.current = { onFocus, onBlur };
  useEffect(() => {
    const focus = () => latest.current.onFocus?.();
    const blur = () => latest.current.onBlur?.();
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
    };
  }, []);
}
