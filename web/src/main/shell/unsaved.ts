import type { TFunction } from "i18next";
import { toast } from "../../shared/ui/toasts";

// The editors with unsaved changes, shared by the whole page.
export type EditorName = "dictionary" | "snippets";

const ORDER: readonly EditorName[] = ["dictionary", "snippets"];
const dirty = new Set<EditorName>();
const UNSAVED_TOAST_MS = 8000;

export const unsavedGuard = {
  mark(name: EditorName, isDirty: boolean): void {
    if (isDirty) {
      dirty.add(name);
    } else {
      dirty.delete(name);
    }
  },
  /** In the fixed order dictionary, snippets. */
  dirtyNames(): EditorName[] {
    return ORDER.filter((name) => dirty.has(name));
  },
  clear(): void {
    dirty.clear();
  },
  blocksLeaving(current: string, target: string): boolean {
    return current !== target && dirty.size > 0;
  },
};

/**
 * Switches to `target` unless an editor has unsaved changes; then one warning toast
 * (repeated attempts replace it) offers to leave anyway, forgetting the edits.
 */
export function guardedSwitch<R extends string>(current: R, target: R, switchTo: (target: R) => void, t: TFunction): void {
  if (!unsavedGuard.blocksLeaving(current, target)) {
    switchTo(target);
    return;
  }
  const what = unsavedGuard
    .dirtyNames()
    .map((name) => t(`unsaved.names.${name}`))
    .join(", ");
  toast.warning(t("unsaved.leave", { what }), {
    id: "unsaved-leave",
    durationMs: UNSAVED_TOAST_MS,
    action: {
      label: t("unsaved.leaveAnyway"),
      onClick: () => {
        unsavedGuard.clear();
        switchTo(target);
      },
    },
  });
}
