import { useEffect, type RefObject } from "react";

/** While `active`, a mouse press outside `inside` calls `onOutside` (menus and tooltips close). */
export function useOutsidePress(inside: RefObject<Element | null>, active: boolean, onOutside: () => void): void {
  useEffect(() => {
    if (!active) {
      return;
    }
    const press = (event: MouseEvent) => {
      if (!inside.current?.contains(event.target as Node)) {
        onOutside();
      }
    };
    document.addEventListener("mousedown", press);
    return () => document.removeEventListener("mousedown", press);
  }, [inside, active, onOutside]);
}
