import { useSyncExternalStore } from "react";

export type ToastKind = "info" | "success" | "warning" | "error";

export interface ToastOptions {
  /** A toast with the id of a shown one replaces it. */
  id?: string;
  description?: string;
  durationMs?: number;
  action?: { label: string; onClick: () => void };
}

export interface Toast extends ToastOptions {
  id: string;
  kind: ToastKind;
  title: string;
}

const MAX_SHOWN = 3;
const DEFAULT_DURATION_MS = 4000;

let shown: Toast[] = [];
let nextId = 1;
const timers = new Map<string, ReturnType<typeof setTimeout>>();
const listeners = new Set<() => void>();

function publish(next: Toast[]): void {
  shown = next;
  for (const listener of [...listeners]) {
    listener();
  }
}

/** The toasts on screen, oldest first. */
export function shownToasts(): readonly Toast[] {
  return shown;
}

export function dismissToast(id: string): void {
  clearTimeout(timers.get(id));
  timers.delete(id);
  publish(shown.filter((toast) => toast.id !== id));
}

/** Shows a toast in the bottom right corner; the oldest goes when a fourth arrives. */
export function showToast(kind: ToastKind, title: string, options: ToastOptions = {}): string {
  const id = options.id ?? `toast-${nextId++}`;
  clearTimeout(timers.get(id));
  const toast: Toast = { ...options, id, kind, title };
  const others = shown.filter((old) => old.id !== id);
  const kept = [...others, toast];
  for (const dropped of kept.slice(0, Math.max(0, kept.length - MAX_SHOWN))) {
    clearTimeout(timers.get(dropped.id));
    timers.delete(dropped.id);
  }
  timers.set(
    id,
    setTimeout(() => dismissToast(id), options.durationMs ?? DEFAULT_DURATION_MS),
  );
  publish(kept.slice(-MAX_SHOWN));
  return id;
}

export const toast = {
  info: (title: string, options?: ToastOptions) => showToast("info", title, options),
  success: (title: string, options?: ToastOptions) => showToast("success", title, options),
  warning: (title: string, options?: ToastOptions) => showToast("warning", title, options),
  error: (title: string, options?: ToastOptions) => showToast("error", title, options),
};

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function Toaster() {
  const toasts = useSyncExternalStore(subscribe, () => shown);
  return (
    <ol className="toaster" aria-live="polite">
      {toasts.map((item) => (
        <li key={item.id} className="toast" data-kind={item.kind} data-toast-id={item.id} role="status">
          <div className="toast-text">
            <p className="toast-title">{item.title}</p>
            {item.description ? <p className="toast-description">{item.description}</p> : null}
          </div>
          {item.action ? (
            <button
              type="button"
              className="toast-action"
              onClick={() => {
                dismissToast(item.id);
                item.action!.onClick();
              }}
            >
              {item.action.label}
            </button>
          ) : null}
        </li>
      ))}
    </ol>
  );
}
