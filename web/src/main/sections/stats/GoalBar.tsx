/** Today's words against the goal as a bar; `met` marks a reached goal where the page styles it. */
export function GoalBar({ label, pct, met }: { label: string; pct: number; met?: boolean }) {
  return (
    <div className="home-goal-track" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct} data-met={met}>
      <div className="home-goal-fill" style={{ width: `${pct}%` }} />
    </div>
  );
}
