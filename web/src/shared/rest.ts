// A hidden window's page holds its style animations still: nobody sees them, and every
// frame they would draw wakes the web view and the compositor behind it.

/** Marks the root while the page is hidden; the shared style sheet pauses every animation under it. */
export function startPageRest(): void {
  const root = document.documentElement;
  const follow = () => root.toggleAttribute("data-page-hidden", document.visibilityState === "hidden");
  follow();
  document.addEventListener("visibilitychange", follow);
}
