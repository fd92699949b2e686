// Small line icons drawn inline, so that the pages need no icon font or image request.
const PATHS: Record<string, string> = {
  house: "M3 10.5 12 3l9 7.5V21h-6v-6H9v6H3z",
  book: "M4 4h11a3 3 0 0 1 3 3v13H7a3 3 0 0 1-3-3zM8 15l2.5-7 2.5 7M9 12.5h3",
  smile: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM8 14s1.5 2 4 2 4-2 4-2M9 9h.01M15 9h.01",
  chart: "M4 20h16M7 16v-5M12 16V6M17 16v-8",
  notebook: "M5 3h11a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5zM8 3v18M20 7l-6 6-1 3 3-1 6-6z",
  flask: "M9 3h6M10 3v6l-5 9a2 2 0 0 0 2 3h10a2 2 0 0 0 2-3l-5-9V3",
  user: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 7a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM6.5 18a6 6 0 0 1 11 0",
  cog: "M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM12 2v3M12 19v3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M2 12h3M19 12h3M4.9 19.1 7 17M17 7l2.1-2.1",
  buoy: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM5.6 5.6l3.6 3.6M14.8 14.8l3.6 3.6M18.4 5.6l-3.6 3.6M9.2 14.8l-3.6 3.6",
  warning: "M12 3 2 20h20zM12 9v5M12 17h.01",
  "shield-alert": "M12 2 4 5v6c0 5 3.5 9 8 11 4.5-2 8-6 8-11V5zM12 8v5M12 16h.01",
  external: "M14 4h6v6M20 4l-9 9M18 14v6H4V6h6",
  x: "M6 6l12 12M18 6 6 18",
  info: "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v6M12 7h.01",
  reset: "M4 12a8 8 0 1 0 2.3-5.7M4 4v5h5",
  chevron: "M6 9l6 6 6-6",
  check: "M5 12l5 5 9-10",
  pin: "M12 16v6M8 3h8l-1 6 4 4v3H5v-3l4-4z",
  play: "M7 4v16l13-8z",
  lock: "M6 11h12v10H6zM8 11V7a4 4 0 0 1 8 0v4",
  bell: "M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 21h4",
  "check-circle": "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM8 12l3 3 5-6",
  arrow: "M4 12h16M14 6l6 6-6 6",
  copy: "M9 9h11v11H9zM5 15H4V4h11v1",
  "copy-raw": "M9 9h11v11H9zM5 15H4V4h11v1M12 13h5M12 16h3",
  note: "M5 3h10l4 4v14H5zM15 3v4h4M8 12h8M8 16h5",
  paste: "M9 4h6v3H9zM7 5H5v16h14V5h-2M9 13l3 3 3-3M12 10v6",
  pencil: "M4 20l1-4L16 5l3 3L8 19zM14 7l3 3",
  trash: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6",
};

export type IconName = keyof typeof PATHS;

export function Icon({ name, size = 16, className }: { name: IconName; size?: number; className?: string }) {
  return (
    <svg
      className={className ? `icon ${className}` : "icon"}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}
