<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
    <context>
        <name>ui</name>
        <message>
            <source>当前已是最新版本</source>
            <translation>You're on the latest version</translation>
        </message>
        <message>
            <source>暂无二维码图片</source>
            <translation>No QR code image available</translation>
        </message>
        <message>
            <source>已保存到: </source>
            <translation>Saved to: </translation>
        </message>
        <message>
            <source>保存失败</source>
            <translation>Save failed</translation>
        </message>
        <message>
            <source>断网保护未能开启，已关闭：</source>
            <translation>Kill Switch couldn't be turned on and was switched off: </translation>
        </message>
        <message>
            <source>上次退出时断网保护仍在拦截流量，现已解除</source>
            <translation>Kill Switch was still blocking traffic from the last session. It has now been lifted</translation>
        </message>
        <message>
            <source>上次退出时留下的断网保护规则无法解除，部分流量仍被拦截</source>
            <translation>Kill Switch rules left from the last session couldn't be removed. Some traffic is still blocked</translation>
        </message>
        <message>
            <source>连接超时，请重试</source>
            <translation>Connection timed out. Please try again</translation>
        </message>
        <message>
            <source>重新连接失败，断网保护正在拦截流量，断开后恢复上网</source>
            <translation>Reconnect failed. Kill Switch is blocking traffic; disconnect to get back online</translation>
        </message>
        <message>
            <source>密钥获取失败</source>
            <translation>Couldn't get the key</translation>
        </message>
        <message>
            <source>连接失败：</source>
            <translation>Connection failed: </translation>
        </message>
        <message>
            <source>虚拟网卡环境异常，请稍后重试</source>
            <translation>Virtual network adapter error. Please try again later</translation>
        </message>
        <message>
            <source>已修复系统网络组件残留，正在重新连接</source>
            <translation>Fixed leftover network components. Reconnecting...</translation>
        </message>
        <message>
            <source>未检测到系统虚拟网卡组件残留</source>
            <translation>No leftover virtual adapter components found</translation>
        </message>
        <message>
            <source>清理失败，请稍后重试</source>
            <translation>Cleanup failed. Please try again later</translation>
        </message>
        <message>
            <source>清理失败：</source>
            <translation>Cleanup failed: </translation>
        </message>
        <message>
            <source>已清理系统虚拟网卡组件残留</source>
            <translation>Removed leftover virtual adapter components</translation>
        </message>
        <message>
            <source>清理异常：</source>
            <translation>Cleanup error: </translation>
        </message>
        <message>
            <source>域名直连（domain）</source>
            <translation>Direct domain (domain)</translation>
        </message>
        <message>
            <source>指定地址（resolve）</source>
            <translation>Fixed address (resolve)</translation>
        </message>
        <message>
            <source>IP 主机（host）</source>
            <translation>IP host (host)</translation>
        </message>
        <message>
            <source>HTTP/3（http3）</source>
            <translation>HTTP/3 (http3)</translation>
        </message>
        <message>
            <source>已中断（断网保护拦截中）</source>
            <translation>Interrupted (Kill Switch blocking)</translation>
        </message>
        <message>
            <source>未连接</source>
            <translation>Not connected</translation>
        </message>
        <message>
            <source>重新连接中</source>
            <translation>Reconnecting</translation>
        </message>
        <message>
            <source>连接中</source>
            <translation>Connecting</translation>
        </message>
        <message>
            <source>已连接</source>
            <translation>Connected</translation>
        </message>
        <message>
            <source>断开中</source>
            <translation>Disconnecting</translation>
        </message>
        <message>
            <source>缺失</source>
            <translation>Missing</translation>
        </message>
        <message>
            <source>服务连接</source>
            <translation>Service Connection</translation>
        </message>
        <message>
            <source>方式</source>
            <translation>Method</translation>
        </message>
        <message>
            <source>尚未启动</source>
            <translation>Not started</translation>
        </message>
        <message>
            <source>系统解析</source>
            <translation>System resolver</translation>
        </message>
        <message>
            <source>尚未检查</source>
            <translation>Not checked yet</translation>
        </message>
        <message>
            <source>%1（%2）· %3</source>
            <translation>%1 (%2) · %3</translation>
        </message>
        <message>
            <source>可用</source>
            <translation>Reachable</translation>
        </message>
        <message>
            <source>不可用</source>
            <translation>Unreachable</translation>
        </message>
        <message>
            <source>主机</source>
            <translation>Host</translation>
        </message>
        <message>
            <source>地址</source>
            <translation>Address</translation>
        </message>
        <message>
            <source>上次检查</source>
            <translation>Last check</translation>
        </message>
        <message>
            <source>加速连接</source>
            <translation>VPN Connection</translation>
        </message>
        <message>
            <source>状态</source>
            <translation>Status</translation>
        </message>
        <message>
            <source>线路 %1</source>
            <translation>Line %1</translation>
        </message>
        <message>
            <source>（%1）</source>
            <translation> (%1)</translation>
        </message>
        <message>
            <source>线路</source>
            <translation>Line</translation>
        </message>
        <message>
            <source>模式</source>
            <translation>Mode</translation>
        </message>
        <message>
            <source>智能模式</source>
            <translation>Smart Mode</translation>
        </message>
        <message>
            <source>全局模式</source>
            <translation>Global Mode</translation>
        </message>
        <message>
            <source>尚未握手</source>
            <translation>No handshake yet</translation>
        </message>
        <message>
            <source>最近握手</source>
            <translation>Handshake</translation>
        </message>
        <message>
            <source>收 %1 · 发 %2</source>
            <translation>Received %1 · Sent %2</translation>
        </message>
        <message>
            <source>流量</source>
            <translation>Traffic</translation>
        </message>
        <message>
            <source>经隧道 %1 条 · 绕行 %2 条</source>
            <translation>%1 via tunnel · %2 bypassed</translation>
        </message>
        <message>
            <source>路由</source>
            <translation>Routes</translation>
        </message>
        <message>
            <source>经隧道（systemd-resolved）</source>
            <translation>Via tunnel (systemd-resolved)</translation>
        </message>
        <message>
            <source>经隧道（/etc/resolv.conf）</source>
            <translation>Via tunnel (/etc/resolv.conf)</translation>
        </message>
        <message>
            <source>线路未提供 DNS，未更改</source>
            <translation>Line provides no DNS; left unchanged</translation>
        </message>
        <message>
            <source>未能设置，外部查询已拦截：</source>
            <translation>Not set, outside lookups blocked: </translation>
        </message>
        <message>
            <source>未能设置，查询未经隧道：</source>
            <translation>Not set, lookups bypass the tunnel: </translation>
        </message>
        <message>
            <source>已开启</source>
            <translation>On</translation>
        </message>
        <message>
            <source>已关闭</source>
            <translation>Off</translation>
        </message>
        <message>
            <source>（规则生效中）</source>
            <translation> (rules active)</translation>
        </message>
        <message>
            <source>断网保护</source>
            <translation>Kill Switch</translation>
        </message>
        <message>
            <source>路由数据</source>
            <translation>Route Data</translation>
        </message>
        <message>
            <source>版本 %1</source>
            <translation>Version %1</translation>
        </message>
        <message>
            <source>内置版本</source>
            <translation>Built-in</translation>
        </message>
        <message>
            <source>国内地址段</source>
            <translation>China IP ranges</translation>
        </message>
        <message>
            <source>未采用的更新</source>
            <translation>Rejected updates</translation>
        </message>
        <message>
            <source>程序</source>
            <translation>App</translation>
        </message>
        <message>
            <source>版本</source>
            <translation>Version</translation>
        </message>
        <message>
            <source>系统</source>
            <translation>System</translation>
        </message>
        <message>
            <source>生成时间</source>
            <translation>Generated at</translation>
        </message>
        <message>
            <source>刚刚</source>
            <translation>Just now</translation>
        </message>
        <message>
            <source>%1 秒前</source>
            <translation>%1 s ago</translation>
        </message>
        <message>
            <source>%1 分钟前</source>
            <translation>%1 min ago</translation>
        </message>
        <message>
            <source>%1 小时前</source>
            <translation>%1 h ago</translation>
        </message>
        <message>
            <source>%1 天前</source>
            <translation>%1 d ago</translation>
        </message>
        <message>
            <source>无法打开浏览器，链接已复制到剪贴板：</source>
            <translation>Couldn't open the browser. Link copied to clipboard: </translation>
        </message>
        <message>
            <source>链接无效，无法打开</source>
            <translation>Invalid link, can't open it</translation>
        </message>
        <message>
            <source>请求失败</source>
            <translation>Request failed</translation>
        </message>
        <message>
            <source>：</source>
            <translation>: </translation>
        </message>
        <message>
            <source>；</source>
            <translation>; </translation>
        </message>
        <message>
            <source>下载地址不是 https</source>
            <translation>Download address is not https</translation>
        </message>
        <message>
            <source>内容与公布的校验值不符</source>
            <translation>Content doesn't match the published checksum</translation>
        </message>
        <message>
            <source>下载的文件是空的</source>
            <translation>The downloaded file is empty</translation>
        </message>
        <message>
            <source>下载的文件不是地理数据列表</source>
            <translation>The downloaded file is not a geodata list</translation>
        </message>
        <message>
            <source>下载的地址段列表不是文本</source>
            <translation>The downloaded range list is not text</translation>
        </message>
        <message>
            <source>下载的地址段列表含有不是 IPv4 地址段的行：</source>
            <translation>The downloaded range list has a line that is not an IPv4 range: </translation>
        </message>
        <message>
            <source>下载的地址段列表含有大于 /%1 的地址段：</source>
            <translation>The downloaded range list has a range wider than /%1: </translation>
        </message>
        <message>
            <source>下载的地址段列表是空的</source>
            <translation>The downloaded range list is empty</translation>
        </message>
        <message>
            <source>下载的地址段列表覆盖了全部地址的 1/%1 或更多，会让大部分流量绕过加速</source>
            <translation>The downloaded range list covers 1/%1 or more of all addresses and would send most traffic around the VPN</translation>
        </message>
        <message>
            <source>登录已过期，请重新登录</source>
            <translation>Session expired. Please log in again</translation>
        </message>
        <message>
            <source>退出</source>
            <translation>Quit</translation>
        </message>
        <message>
            <source>%1天套餐</source>
            <translation>%1-Day Plan</translation>
        </message>
        <message>
            <source>%1折</source>
            <translation>%1% off</translation>
        </message>
        <message>
            <source>连接超时</source>
            <translation>Connection timed out</translation>
        </message>
        <message>
            <source>发送超时</source>
            <translation>Send timed out</translation>
        </message>
        <message>
            <source>接收超时</source>
            <translation>Receive timed out</translation>
        </message>
        <message>
            <source>证书验证失败</source>
            <translation>Certificate verification failed</translation>
        </message>
        <message>
            <source>服务器响应异常(%1)</source>
            <translation>Server error (%1)</translation>
        </message>
        <message>
            <source>服务器响应异常</source>
            <translation>Server error</translation>
        </message>
        <message>
            <source>请求已取消</source>
            <translation>Request cancelled</translation>
        </message>
        <message>
            <source>网络连接失败</source>
            <translation>Network connection failed</translation>
        </message>
        <message>
            <source>未知网络错误</source>
            <translation>Unknown network error</translation>
        </message>
        <message>
            <source>有效期至 </source>
            <translation>Valid until </translation>
        </message>
        <message>
            <source>已使用</source>
            <translation>Used</translation>
        </message>
        <message>
            <source>已过期</source>
            <translation>Expired</translation>
        </message>
        <message>
            <source>可使用</source>
            <translation>Available</translation>
        </message>
        <message>
            <source>暂无已使用的优惠券</source>
            <translation>No used coupons</translation>
        </message>
        <message>
            <source>暂无已过期的优惠券</source>
            <translation>No expired coupons</translation>
        </message>
        <message>
            <source>暂无可用优惠券</source>
            <translation>No coupons available</translation>
        </message>
        <message>
            <source>优惠券</source>
            <translation>Coupons</translation>
        </message>
        <message>
            <source>折</source>
            <translation>% off</translation>
        </message>
        <message>
            <source>去使用</source>
            <translation>Use Now</translation>
        </message>
        <message>
            <source>首页</source>
            <translation>Home</translation>
        </message>
        <message>
            <source>公告</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>常见问题</source>
            <translation>FAQ</translation>
        </message>
        <message>
            <source>问题反馈</source>
            <translation>Feedback</translation>
        </message>
        <message>
            <source>网址导航</source>
            <translation>Links</translation>
        </message>
        <message>
            <source>返回</source>
            <translation>Back</translation>
        </message>
        <message>
            <source>此页面即将开放</source>
            <translation>This page is coming soon</translation>
        </message>
        <message>
            <source>会员</source>
            <translation>Membership</translation>
        </message>
        <message>
            <source>我的</source>
            <translation>Account</translation>
        </message>
        <message>
            <source>诊断信息已复制</source>
            <translation>Diagnostics copied</translation>
        </message>
        <message>
            <source>正在更新…</source>
            <translation>Updating…</translation>
        </message>
        <message>
            <source>更新路由数据</source>
            <translation>Update Routes</translation>
        </message>
        <message>
            <source>路由数据的更新未采用：</source>
            <translation>Route data update rejected: </translation>
        </message>
        <message>
            <source>路由数据更新失败，请检查网络后重试</source>
            <translation>Route data update failed. Check your network and try again</translation>
        </message>
        <message>
            <source>路由数据已更新</source>
            <translation>Route data updated</translation>
        </message>
        <message>
            <source>路由数据已是最新</source>
            <translation>Route data is up to date</translation>
        </message>
        <message>
            <source>诊断信息</source>
            <translation>Diagnostics</translation>
        </message>
        <message>
            <source>每 2 秒自动刷新。内容不含账号密码、登录凭证或密钥，可放心发给客服。</source>
            <translation>Refreshes every 2 seconds. Contains no passwords, login tokens or keys, so it's safe to send to support.</translation>
        </message>
        <message>
            <source>复制</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>已回复</source>
            <translation>Replied</translation>
        </message>
        <message>
            <source>待处理</source>
            <translation>Pending</translation>
        </message>
        <message>
            <source>问题回复</source>
            <translation>Replies</translation>
        </message>
        <message>
            <source>连接问题</source>
            <translation>Connection</translation>
        </message>
        <message>
            <source>充值问题</source>
            <translation>Payment</translation>
        </message>
        <message>
            <source>其他问题</source>
            <translation>Other</translation>
        </message>
        <message>
            <source>最多上传3张图片</source>
            <translation>You can upload up to 3 images</translation>
        </message>
        <message>
            <source>请输入反馈内容</source>
            <translation>Please describe your issue</translation>
        </message>
        <message>
            <source>日志</source>
            <translation>Log</translation>
        </message>
        <message numerus="yes">
            <source>%n张图片和%1上传失败</source>
            <translation>
                <numerusform>%n image and the %1 failed to upload</numerusform>
                <numerusform>%n images and the %1 failed to upload</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n张图片上传失败</source>
            <translation>
                <numerusform>%n image failed to upload</numerusform>
                <numerusform>%n images failed to upload</numerusform>
            </translation>
        </message>
        <message>
            <source>%1上传失败</source>
            <translation>The %1 failed to upload</translation>
        </message>
        <message>
            <source>提交成功</source>
            <translation>Submitted</translation>
        </message>
        <message>
            <source>选择图片</source>
            <translation>Choose Image</translation>
        </message>
        <message>
            <source>图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)</source>
            <translation>Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)</translation>
        </message>
        <message>
            <source>暂无回复</source>
            <translation>No replies yet</translation>
        </message>
        <message>
            <source>问题类型</source>
            <translation>Issue Type</translation>
        </message>
        <message>
            <source>详细描述</source>
            <translation>Description</translation>
        </message>
        <message>
            <source>请输入您要反馈的内容...</source>
            <translation>Describe your issue...</translation>
        </message>
        <message>
            <source>删除图片 </source>
            <translation>Remove image </translation>
        </message>
        <message>
            <source>添加</source>
            <translation>Add</translation>
        </message>
        <message>
            <source>添加图片</source>
            <translation>Add Image</translation>
        </message>
        <message>
            <source>附带诊断信息（连接方式、加速状态与版本，不含密码和密钥）</source>
            <translation>Attach diagnostics (connection method, VPN status and version; no passwords or keys)</translation>
        </message>
        <message>
            <source>，反馈尚未提交</source>
            <translation>, so the feedback was not sent</translation>
        </message>
        <message>
            <source>重试</source>
            <translation>Retry</translation>
        </message>
        <message>
            <source>不带它们提交</source>
            <translation>Send without them</translation>
        </message>
        <message>
            <source>提交反馈</source>
            <translation>Submit Feedback</translation>
        </message>
        <message>
            <source>问</source>
            <translation>Q</translation>
        </message>
        <message>
            <source>答</source>
            <translation>A</translation>
        </message>
        <message>
            <source>地址已复制</source>
            <translation>URL copied</translation>
        </message>
        <message>
            <source>官网/防丢失</source>
            <translation>Find Us</translation>
        </message>
        <message>
            <source>扫描二维码或跳转链接访问官网，建议保存到本地防止丢失</source>
            <translation>Scan the QR code or open the link to visit our website. Save it locally so you never lose us</translation>
        </message>
        <message>
            <source>永久保存</source>
            <translation>Save QR Code</translation>
        </message>
        <message>
            <source>复制地址</source>
            <translation>Copy URL</translation>
        </message>
        <message>
            <source>访问官网</source>
            <translation>Open Website</translation>
        </message>
        <message>
            <source>超时</source>
            <translation>Timeout</translation>
        </message>
        <message>
            <source>最快线路 · </source>
            <translation>Fastest Line · </translation>
        </message>
        <message>
            <source>最快线路</source>
            <translation>Fastest Line</translation>
        </message>
        <message>
            <source>其他</source>
            <translation>Other</translation>
        </message>
        <message>
            <source>数据智能分流，国内直连国外代理，速度最快</source>
            <translation>Smart split: domestic traffic goes direct, overseas via proxy, for top speed</translation>
        </message>
        <message>
            <source>国内直连</source>
            <translation>Domestic Direct</translation>
        </message>
        <message>
            <source>国外代理</source>
            <translation>Overseas Proxy</translation>
        </message>
        <message>
            <source>最优路径</source>
            <translation>Best Path</translation>
        </message>
        <message>
            <source>所有流量走代理，可能影响国内应用访问速度</source>
            <translation>All traffic goes through the proxy; domestic apps may be slower</translation>
        </message>
        <message>
            <source>全部代理</source>
            <translation>Full Proxy</translation>
        </message>
        <message>
            <source>隐私保护</source>
            <translation>Privacy</translation>
        </message>
        <message>
            <source>助手程序初始化失败</source>
            <translation>Helper failed to start</translation>
        </message>
        <message>
            <source>测速中...</source>
            <translation>Testing...</translation>
        </message>
        <message>
            <source>重新连接中...</source>
            <translation>Reconnecting...</translation>
        </message>
        <message>
            <source>点击断开</source>
            <translation>Disconnect</translation>
        </message>
        <message>
            <source>启动中...</source>
            <translation>Connecting...</translation>
        </message>
        <message>
            <source>断开中...</source>
            <translation>Disconnecting...</translation>
        </message>
        <message>
            <source>点击启动</source>
            <translation>Connect</translation>
        </message>
        <message>
            <source>连接已中断，断网保护正在拦截流量。点击断开即可恢复上网</source>
            <translation>Connection lost. Kill Switch is blocking traffic. Click Disconnect to get back online</translation>
        </message>
        <message>
            <source>无法为加速设置 DNS，域名解析已被拦截以防泄露</source>
            <translation>Couldn't set DNS for the VPN. Lookups are blocked to prevent leaks</translation>
        </message>
        <message>
            <source>无法为加速设置 DNS，域名解析未经加速</source>
            <translation>Couldn't set DNS for the VPN. Lookups bypass the VPN</translation>
        </message>
        <message>
            <source>选择线路</source>
            <translation>Select Line</translation>
        </message>
        <message>
            <source>正在处理中，请稍后再切换</source>
            <translation>Busy. Please try switching again shortly</translation>
        </message>
        <message>
            <source>无法测量线路延迟：</source>
            <translation>Couldn't measure line latency: </translation>
        </message>
        <message>
            <source>无法测量线路延迟：没有线路应答，无法选出最快线路</source>
            <translation>Couldn't measure line latency: no line responded, so no fastest line can be picked</translation>
        </message>
        <message>
            <source>无法测量线路延迟，选不出最快线路，改为连接</source>
            <translation>Couldn't measure latency to pick the fastest line. Connecting to </translation>
        </message>
        <message>
            <source>1. 无法访问海外应用时，请切换到全局模式，可提升访问成功率。
2. 国内应用访问变慢时，建议切换智能模式，自动分流国内外流量。
3. 切换路由模式后，需要重新连接才能生效。</source>
            <translation>1. If overseas apps won't load, switch to Global Mode for a better chance of access.
2. If domestic apps get slow, switch to Smart Mode to split domestic and overseas traffic automatically.
3. After switching route mode, reconnect for it to take effect.</translation>
        </message>
        <message>
            <source>正在处理中，请稍后</source>
            <translation>Busy. Please wait</translation>
        </message>
        <message>
            <source>请先登录</source>
            <translation>Please log in first</translation>
        </message>
        <message>
            <source>路由模式</source>
            <translation>Route Mode</translation>
        </message>
        <message>
            <source>使用说明</source>
            <translation>Tips</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>Close</translation>
        </message>
        <message>
            <source>VIP 线路</source>
            <translation>VIP Lines</translation>
        </message>
        <message>
            <source>SVIP 线路</source>
            <translation>SVIP Lines</translation>
        </message>
        <message>
            <source>暂无线路</source>
            <translation>No lines available</translation>
        </message>
        <message>
            <source>获取验证码</source>
            <translation>Get Code</translation>
        </message>
        <message>
            <source>请输入手机号或邮箱</source>
            <translation>Enter phone or email</translation>
        </message>
        <message>
            <source>请输入正确的手机号或邮箱</source>
            <translation>Enter a valid phone number or email</translation>
        </message>
        <message>
            <source>请输入%1</source>
            <translation>Please enter your %1</translation>
        </message>
        <message>
            <source>%1至少6位</source>
            <translation>%1 must be at least 6 characters</translation>
        </message>
        <message>
            <source>请输入验证码</source>
            <translation>Enter code</translation>
        </message>
        <message>
            <source>验证码已发送</source>
            <translation>Code sent</translation>
        </message>
        <message>
            <source>新密码</source>
            <translation>New Password</translation>
        </message>
        <message>
            <source>密码重置成功，请登录</source>
            <translation>Password reset. Please log in</translation>
        </message>
        <message>
            <source>登录</source>
            <translation>Login</translation>
        </message>
        <message>
            <source>密码</source>
            <translation>Password</translation>
        </message>
        <message>
            <source>切换界面语言</source>
            <translation>Switch interface language</translation>
        </message>
        <message>
            <source>用户登录</source>
            <translation>Login</translation>
        </message>
        <message>
            <source>手机号/邮箱</source>
            <translation>Phone/Email</translation>
        </message>
        <message>
            <source>请输入密码</source>
            <translation>Enter password</translation>
        </message>
        <message>
            <source>忘记密码？</source>
            <translation>Forgot Password?</translation>
        </message>
        <message>
            <source>还没有账号？</source>
            <translation>No account yet?</translation>
        </message>
        <message>
            <source>立即注册</source>
            <translation>Register Now</translation>
        </message>
        <message>
            <source>注册账号</source>
            <translation>Create Account</translation>
        </message>
        <message>
            <source>设置密码</source>
            <translation>Set Password</translation>
        </message>
        <message>
            <source>请设置登录密码</source>
            <translation>Set a login password</translation>
        </message>
        <message>
            <source>确定并登录</source>
            <translation>Register &amp; Log In</translation>
        </message>
        <message>
            <source>重置密码</source>
            <translation>Reset Password</translation>
        </message>
        <message>
            <source>请输入新密码</source>
            <translation>Enter new password</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>验证码</source>
            <translation>Captcha</translation>
        </message>
        <message>
            <source> 已开启</source>
            <translation> On</translation>
        </message>
        <message>
            <source> 已关闭</source>
            <translation> Off</translation>
        </message>
        <message>
            <source>允许局域网访问已开启：断网保护不拦截局域网内的设备</source>
            <translation>LAN access on: Kill Switch won't block devices on your local network</translation>
        </message>
        <message>
            <source>允许局域网访问已关闭：断网保护同时拦截局域网流量</source>
            <translation>LAN access off: Kill Switch also blocks local network traffic</translation>
        </message>
        <message>
            <source>断网保护已开启：加速中断时，本应走加速的流量将被拦截</source>
            <translation>Kill Switch on: if the VPN drops, traffic meant for the VPN is blocked</translation>
        </message>
        <message>
            <source>断网保护已关闭</source>
            <translation>Kill Switch off</translation>
        </message>
        <message>
            <source> 最小化</source>
            <translation>: Minimize</translation>
        </message>
        <message>
            <source> 退出</source>
            <translation>: Quit</translation>
        </message>
        <message>
            <source>未绑定</source>
            <translation>Not linked</translation>
        </message>
        <message>
            <source>未开通</source>
            <translation>Not active</translation>
        </message>
        <message>
            <source>%1 到期</source>
            <translation>Expires %1</translation>
        </message>
        <message>
            <source>密码修改成功</source>
            <translation>Password changed</translation>
        </message>
        <message>
            <source>请输入旧密码</source>
            <translation>Enter current password</translation>
        </message>
        <message>
            <source>新密码至少6位</source>
            <translation>New password must be at least 6 characters</translation>
        </message>
        <message>
            <source>换绑成功</source>
            <translation>Phone/email changed</translation>
        </message>
        <message>
            <source>ID已复制</source>
            <translation>ID copied</translation>
        </message>
        <message>
            <source>已复制</source>
            <translation>Copied</translation>
        </message>
        <message>
            <source>ID：</source>
            <translation>ID: </translation>
        </message>
        <message>
            <source>复制ID</source>
            <translation>Copy ID</translation>
        </message>
        <message>
            <source>账号</source>
            <translation>Account</translation>
        </message>
        <message>
            <source>复制账号</source>
            <translation>Copy Account</translation>
        </message>
        <message>
            <source>我的订单</source>
            <translation>Orders</translation>
        </message>
        <message>
            <source>检查更新</source>
            <translation>Updates</translation>
        </message>
        <message>
            <source>关闭窗口时</source>
            <translation>On Close</translation>
        </message>
        <message>
            <source>语言</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>允许局域网访问</source>
            <translation>LAN Access</translation>
        </message>
        <message>
            <source>换绑账号</source>
            <translation>Change Phone/Email</translation>
        </message>
        <message>
            <source>修改密码</source>
            <translation>Change Password</translation>
        </message>
        <message>
            <source>退出登录</source>
            <translation>Logout</translation>
        </message>
        <message>
            <source>界面文字为简体中文</source>
            <translation>Interface in Simplified Chinese</translation>
        </message>
        <message>
            <source>界面文字为英文</source>
            <translation>Interface in English</translation>
        </message>
        <message>
            <source>最小化到托盘</source>
            <translation>Minimize to Tray</translation>
        </message>
        <message>
            <source>关闭窗口后在系统托盘保持运行</source>
            <translation>Keep running in the system tray after the window closes</translation>
        </message>
        <message>
            <source>退出程序</source>
            <translation>Quit App</translation>
        </message>
        <message>
            <source>关闭窗口后完全退出应用</source>
            <translation>Quit the app completely when the window closes</translation>
        </message>
        <message>
            <source>请输入新密码（至少6位）</source>
            <translation>New password (at least 6 characters)</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>请输入新手机号或邮箱</source>
            <translation>Enter new phone or email</translation>
        </message>
        <message>
            <source>确认换绑</source>
            <translation>Confirm</translation>
        </message>
        <message>
            <source>确认退出登录？</source>
            <translation>Are you sure you want to log out?</translation>
        </message>
        <message>
            <source>退出</source>
            <comment>sign out</comment>
            <translation>Log Out</translation>
        </message>
        <message>
            <source>开通</source>
            <translation>Get</translation>
        </message>
        <message>
            <source>续费</source>
            <translation>Renew</translation>
        </message>
        <message>
            <source>暂无公告</source>
            <translation>No notices</translation>
        </message>
        <message numerus="yes">
            <source> +送%n天</source>
            <translation>
                <numerusform> +%n day</numerusform>
                <numerusform> +%n days</numerusform>
            </translation>
        </message>
        <message>
            <source>请选择优惠券</source>
            <translation>Select a coupon</translation>
        </message>
        <message>
            <source>（</source>
            <translation> (</translation>
        </message>
        <message>
            <source>）</source>
            <translation>)</translation>
        </message>
        <message>
            <source>支付</source>
            <translation>Payment</translation>
        </message>
        <message>
            <source>确认订单</source>
            <translation>Confirm Order</translation>
        </message>
        <message>
            <source>支付方式加载失败</source>
            <translation>Couldn't load payment methods</translation>
        </message>
        <message>
            <source>操作太频繁，请5秒后再试</source>
            <translation>Too many requests. Try again in 5 seconds</translation>
        </message>
        <message>
            <source>请选择支付方式</source>
            <translation>Please choose a payment method</translation>
        </message>
        <message>
            <source>获取支付信息失败</source>
            <translation>Couldn't get payment details</translation>
        </message>
        <message>
            <source>选择优惠券</source>
            <translation>Select Coupon</translation>
        </message>
        <message>
            <source>暂不使用优惠券</source>
            <translation>Don't use a coupon</translation>
        </message>
        <message>
            <source>支付方式</source>
            <translation>Payment Method</translation>
        </message>
        <message>
            <source>优惠券：</source>
            <translation>Coupon: </translation>
        </message>
        <message>
            <source>实付金额</source>
            <translation>Total</translation>
        </message>
        <message>
            <source>以实际支付为准</source>
            <translation>Subject to actual payment</translation>
        </message>
        <message>
            <source>去支付</source>
            <translation>Pay Now</translation>
        </message>
        <message>
            <source>应付金额：</source>
            <translation>Amount due: </translation>
        </message>
        <message>
            <source>用浏览器/手机相机/第三方扫码工具
扫码跳转至浏览器进行支付</source>
            <translation>Scan with a browser, phone camera or QR app
to open the payment page in your browser</translation>
        </message>
        <message>
            <source>购买须知</source>
            <translation>Before You Pay</translation>
        </message>
        <message>
            <source>1. 支付成功以"付款成功并时间到账"为准</source>
            <translation>1. A payment is complete once it shows "Payment successful" and the time is credited</translation>
        </message>
        <message>
            <source>2. 支付过程中出现问题请先断开加速器</source>
            <translation>2. If anything goes wrong while paying, disconnect the VPN first</translation>
        </message>
        <message>
            <source>3. 15分钟后重启APP或重新登录发现还未到账，请向我们反馈，确认后会补偿并赠送1-10天</source>
            <translation>3. If the time still isn't credited after 15 minutes and restarting the app or logging in again, send us feedback. Once confirmed, we'll credit it plus 1-10 bonus days</translation>
        </message>
        <message>
            <source>支付完成</source>
            <translation>I've Paid</translation>
        </message>
        <message>
            <source>取消支付</source>
            <translation>Cancel Payment</translation>
        </message>
        <message numerus="yes">
            <source> %n天</source>
            <translation>
                <numerusform> %n day</numerusform>
                <numerusform> %n days</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>+ 送%n天</source>
            <translation>
                <numerusform>+%n day</numerusform>
                <numerusform>+%n days</numerusform>
            </translation>
        </message>
        <message>
            <source>已支付</source>
            <translation>Paid</translation>
        </message>
        <message>
            <source>处理中</source>
            <translation>Processing</translation>
        </message>
        <message>
            <source>未支付</source>
            <translation>Unpaid</translation>
        </message>
        <message>
            <source>订单号已复制</source>
            <translation>Order No. copied</translation>
        </message>
        <message>
            <source>暂无订单</source>
            <translation>No orders yet</translation>
        </message>
        <message>
            <source>订单号：</source>
            <translation>Order No.: </translation>
        </message>
        <message>
            <source>复制订单号</source>
            <translation>Copy Order No.</translation>
        </message>
        <message>
            <source>支付方式：</source>
            <translation>Payment: </translation>
        </message>
        <message>
            <source>下单时间：</source>
            <translation>Ordered: </translation>
        </message>
        <message>
            <source>暂无常见问题</source>
            <translation>No FAQs yet</translation>
        </message>
        <message>
            <source>普通会员 VIP</source>
            <translation>VIP</translation>
        </message>
        <message>
            <source>超级会员 SVIP</source>
            <translation>SVIP</translation>
        </message>
        <message>
            <source>普通会员VIP特权</source>
            <translation>VIP Benefits</translation>
        </message>
        <message>
            <source>超级会员SVIP特权</source>
            <translation>SVIP Benefits</translation>
        </message>
        <message>
            <source>网络数据安全</source>
            <translation>Secure Data</translation>
        </message>
        <message>
            <source>全平台支持</source>
            <translation>All Platforms</translation>
        </message>
        <message>
            <source>路由模式切换</source>
            <translation>Route Mode Switching</translation>
        </message>
        <message>
            <source>全程无广告</source>
            <translation>No Ads</translation>
        </message>
        <message>
            <source>720P高清视频</source>
            <translation>720P HD Video</translation>
        </message>
        <message>
            <source>4K超高清视频</source>
            <translation>4K Ultra HD Video</translation>
        </message>
        <message>
            <source>流畅音频图片</source>
            <translation>Smooth Audio &amp; Images</translation>
        </message>
        <message>
            <source>极快音频图片</source>
            <translation>Ultra-fast Audio &amp; Images</translation>
        </message>
        <message>
            <source>PC、手机同时使用</source>
            <translation>PC &amp; Mobile at Once</translation>
        </message>
        <message>
            <source>特权</source>
            <translation>Benefits</translation>
        </message>
        <message>
            <source>支持</source>
            <translation>Yes</translation>
        </message>
        <message>
            <source>视频清晰度</source>
            <translation>Video Quality</translation>
        </message>
        <message>
            <source>音频图片应用</source>
            <translation>Audio &amp; Image Apps</translation>
        </message>
        <message>
            <source>流畅</source>
            <translation>Smooth</translation>
        </message>
        <message>
            <source>极快</source>
            <translation>Ultra-fast</translation>
        </message>
        <message>
            <source>移动端和PC端同时登录</source>
            <translation>Mobile &amp; PC Login at Once</translation>
        </message>
        <message>
            <source>不支持</source>
            <translation>No</translation>
        </message>
        <message>
            <source>暂无套餐</source>
            <translation>No plans available</translation>
        </message>
        <message>
            <source>查看会员对比 &gt;</source>
            <translation>Compare Plans &gt;</translation>
        </message>
        <message>
            <source>会员权限对比</source>
            <translation>Compare Memberships</translation>
        </message>
        <message>
            <source>原价：</source>
            <translation>Original: </translation>
        </message>
        <message>
            <source>购买</source>
            <translation>Buy</translation>
        </message>
        <message>
            <source>可用券</source>
            <translation>Coupon</translation>
        </message>
        <message>
            <source>活动</source>
            <translation>Promotion</translation>
        </message>
        <message>
            <source>发现新版本</source>
            <translation>New Version Available</translation>
        </message>
        <message>
            <source>暂不更新</source>
            <translation>Not Now</translation>
        </message>
        <message>
            <source>立即更新</source>
            <translation>Update Now</translation>
        </message>
        <message>
            <source>显示密码</source>
            <translation>Show Password</translation>
        </message>
        <message>
            <source>隐藏密码</source>
            <translation>Hide Password</translation>
        </message>
        <message>
            <source>暂无数据</source>
            <translation>No data</translation>
        </message>
        <message>
            <source>加载失败</source>
            <translation>Failed to load</translation>
        </message>
        <message>
            <source>点击重试</source>
            <translation>Click to retry</translation>
        </message>
    </context>
</TS>
